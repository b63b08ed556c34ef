// An entry that names itself: data often hold their own name, without
// extension ("id": "rusty_sword" in rusty_sword.json, a root element, a
// title). Each string of an entry's data, and its last component, is tried
// as the entry's file name, bare and with each extension of the entry's
// type. A match is checked against that one entry's name hash only, so the
// chance of a false one is that of a single hash, not of all of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_type.h"
#include "format/vrk_format.h"
#include "names/string_store.h"

namespace names {

struct SelfName {
    std::uint32_t entry = 0;  // index in the table
    std::u16string text;
};

// The names among strings (units[offset, offset + length) each) that give
// nameHash; appended to found with entry. Returns the candidates tried.
std::uint64_t findSelfNames(std::u16string_view units, std::span<const CountedString> strings,
                            std::uint32_t entry, vrk::NameHash nameHash,
                            const content::ContentType* type, std::vector<SelfName>& found);

// content::extensionFit on a UTF-16 name: an extension of other than ASCII
// is one no table knows.
content::ExtensionFit extensionFitOf(const content::ContentType* type, std::u16string_view text);

inline bool extensionContradicts(const content::ContentType* type, std::u16string_view text) {
    return extensionFitOf(type, text) == content::ExtensionFit::Contradicts;
}

}  // namespace names
