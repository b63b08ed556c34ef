// A harvested string read as a reference to a file: its components, the
// last of them the file name.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace names {

struct Reference {
    // Components, without empty ones and ".", and only those after the
    // last "..": what lies above a ".." is unknown, so the rest is taken
    // as relative to some directory.
    std::vector<std::u16string_view> components;
    // The last component is a file name unless the string ended in "/".
    bool endsWithFile = false;
};

Reference parseReference(std::u16string_view text);

// The components of text as parseReference reads them, appended to
// components (whose earlier elements it leaves alone); whether the last is
// a file name. Many strings parsed into one array take no allocation each.
bool appendComponents(std::u16string_view text, std::vector<std::u16string_view>& components);

// components[first, last) joined as a relative directory: "/a/b".
std::u16string joinedDirectory(std::span<const std::u16string_view> components, std::size_t first,
                               std::size_t last);

// The extension of a file name (after its last dot, not a leading one):
// one to eight letters or digits. Empty when there is none.
std::u16string_view extensionOf(std::u16string_view fileName);
// The file name without its extension and the dot before it.
std::u16string_view stemOf(std::u16string_view fileName);

// The extension a component of just a dot and an extension spells
// (".sprite", as programs add one to a name); empty otherwise.
std::u16string_view bareExtensionOf(std::u16string_view component);

}  // namespace names
