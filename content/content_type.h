// What kind of data a file holds, told from its first bytes by their
// signature (PNG, OGG, JSON, ...), and which file name extensions each kind
// goes by. One table serves the type column of a listing and the name
// search, where a type proposes extensions for a reference written without
// one and rules out names whose extension the data contradicts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace content {

// How many leading bytes classification looks at; fewer are fine.
inline constexpr std::size_t kSignatureBytes = 512;

enum class Family {
    Empty,   // no bytes at all
    Binary,  // a format told by its signature
    Text,    // printable text in UTF-8 (or with a UTF-16 byte-order mark)
};

struct ContentType {
    std::string_view name;  // "png", "json", "text": the column a listing shows
    Family family;
    // The extensions this kind goes by, lower case, the usual one first.
    // For text, those proposed for a reference written without one.
    std::span<const std::string_view> extensions;
};

// The type of data that begins with head (its first kSignatureBytes bytes,
// or all of a shorter file) and is size bytes long in all; nullptr when no
// signature fits and the bytes are not text: data of an unknown kind.
const ContentType* classify(std::span<const std::uint8_t> head, std::uint64_t size);

// "data" for a type that is not known, else the type's name.
std::string_view typeName(const ContentType* type);

enum class ExtensionFit {
    Agrees,       // the extension is one the data goes by (any text one for text)
    Contradicts,  // the table knows the extension, for another kind of data
    Neutral,      // unknown data, empty data, or an extension the table does not know
};

// Whether a file name's extension (after its last '.', ASCII case ignored)
// fits data of the given type. A name without extension is neutral.
ExtensionFit extensionFit(const ContentType* type, std::string_view fileName);

}  // namespace content
