// The distinct strings harvested from a archive's data and scan files, with
// how often each was seen and in which entries' directories. This is what
// grows with the data, so it is capped: once the cap is reached, strings
// not seen before are dropped, and those kept go on being counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "names/flat_set.h"

namespace names {

using vrk::NameHash;

struct KeptString {
    std::uint64_t offset = 0;  // in StringStore::text
    std::uint32_t length = 0;
    std::uint32_t textHash = 0;  // of the units, for the lookup table
    std::uint32_t occurrences = 0;
    // The directory it was last seen under: a string seen again in the same
    // entry, the common case, needs no lookup in sources.
    NameHash lastSource = 0;
    bool hasLastSource = false;
    // When the string was first seen in an entry's data, counted from 1 in
    // the order of those first sightings; 0 for a string only seen in scan
    // files. The files the user gives are read first, so this is the order
    // the archive's data alone would have kept the strings in.
    std::uint32_t entryOrder = 0;
    // The source it was first seen in (StringStore::currentSource then).
    std::uint32_t firstSource = 0;
};

// A source as StringStore::currentSource tells it: an entry's index + 1,
// or kScanSource with the scan file's number; 0 for none given.
inline constexpr std::uint32_t kScanSource = std::uint32_t{1} << 31;

struct StringStore {
    std::u16string text;
    std::vector<KeptString> strings;
    // textHash << 32 | index + 1 into strings; 0 for none. The hash in the
    // slot spares a look at the string for most slots that do not match.
    std::vector<std::uint64_t> slots;
    // Where strings were seen: index << 32 | dirHash of the entry.
    FlatSet sources;
    std::size_t capBytes = 0;
    bool capReached = false;
    // Occurrences of strings not kept as the cap was reached, of all
    // sources so far.
    std::uint64_t stringsNotKept = 0;
    std::uint32_t entryStrings = 0;  // strings seen in entries' data so far
    std::uint32_t currentSource = 0;  // of the strings kept next, for KeptString::firstSource
};

// A string counted in a source before it goes to the store: units
// [offset, offset + length) of the source's text, seen occurrences times.
struct CountedString {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t textHash = 0;  // hashUnits of the text
    std::uint32_t occurrences = 0;
};

StringStore emptyStore(std::size_t capBytes);

// The hash the store's table is keyed by.
std::uint32_t hashUnits(std::u16string_view text);

// Memory the store takes, as the cap counts it.
std::size_t storeBytes(const StringStore& store);

// Counts one occurrence of text, seen in the data of an entry of directory
// sourceDir or in a scan file (none).
void keepString(StringStore& store, std::u16string_view text, std::optional<NameHash> sourceDir);

// Counts the distinct strings of one source, each as often as it was seen,
// in the order they were first seen: the store is then as it would be after
// a keepString for every occurrence in the source's order (a string's later
// occurrences change only its count, and that the same whatever comes
// between). Most of the time of keeping goes to cache misses in the
// store's tables; here they are asked for several strings ahead.
void keepCounted(StringStore& store, std::u16string_view units,
                 std::span<const CountedString> strings, std::optional<NameHash> sourceDir);

inline std::u16string_view textOf(const StringStore& store, const KeptString& kept) {
    return std::u16string_view(store.text).substr(kept.offset, kept.length);
}

// Whether a string was seen in the data of an entry of directory dirHash.
inline bool wasSeenUnder(const StringStore& store, std::uint32_t string, NameHash dirHash) {
    return contains(store.sources, std::uint64_t{string} << 32 | dirHash);
}

}  // namespace names
