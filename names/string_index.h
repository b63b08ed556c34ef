// The kept strings arranged for meet-in-the-middle lookups from the
// archive's side.
//
// The hash of a text A + B is continueHash(state(A), B) = state(A) * 33^|B|
// + H0(B) (mod 2^32), where H0(B) is B's hash begun from 0. A relative
// directory a string proposes is indexed by its length and H0, so that a
// base directory and a directory hash of the archive together ask for one
// key per length. A file name is indexed by its hash, and one written
// without an extension also by its state, so that a file name hash and an
// extension together ask for the one state the name would need.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "format/vrk_format.h"
#include "names/bit_filter.h"
#include "names/flat_set.h"
#include "names/reference.h"
#include "names/string_store.h"

namespace names {

using vrk::NameHash;

// A kept string read as a reference (reference.h).
struct ParsedString {
    std::span<const std::u16string_view> components;  // in StringIndex::components
    bool endsWithFile = false;
    std::u16string_view file;     // empty when the string names no file
    std::uint32_t fileState = 0;  // continueHash(kHashStart, file)
    bool takesExtensions = false;  // a file name without a dot
};

struct SuffixLength {
    std::uint32_t length = 0;
    std::size_t filterWord = 0;  // first word in StringIndex::filterBits
    unsigned filterShift = 0;  // 64 - log2 of the filter's bits
    std::size_t firstKey = 0;  // its keys: StringIndex::keyH0s[firstKey, endKey)
    std::size_t endKey = 0;
};

// A relative directory a string proposes: "/" + components[first, last),
// where last is the end of the directory part, or the end of the string
// when the whole string is read as a directory (whole).
struct SuffixKey {
    std::uint64_t key = 0;  // length << 32 | H0
    std::uint32_t string = 0;
    std::uint16_t first = 0;
    bool whole = false;
};

struct StringIndex {
    std::vector<ParsedString> strings;  // by index in the store
    // The components of all strings, one after the other; the strings view
    // them, so an index may be moved but not copied.
    std::vector<std::u16string_view> components;
    std::vector<SuffixKey> suffixes;    // sorted by key
    // The H0 of each distinct key, by length and H0: the keys read one
    // after the other, in a quarter of the memory of the suffixes.
    std::vector<std::uint32_t> keyH0s;
    FlatSet suffixKeys;
    // The lengths of the relative directories, each with a filter of its
    // keys: about eight bits per key, one set for each key. Searched one
    // length at a time, a length's filter stays in the processor's cache and
    // answers most lookups, which are misses, without touching suffixKeys.
    std::vector<SuffixLength> suffixLengths;  // by length
    std::vector<std::uint64_t> filterBits;
    std::vector<std::pair<NameHash, std::uint32_t>> files;       // (hash, string), sorted
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stems;  // (state, string), sorted
    // About eight bits per key, as for the lengths: most lookups miss.
    BitFilter fileFilter;
    BitFilter stemFilter;
    // How many of the file names, of the stems after a directory and of the
    // relative directories of directory parts could give a single match
    // that may be written (single_rule.h).
    std::size_t eligibleFiles = 0;
    std::size_t eligibleStems = 0;
    std::size_t eligibleDirectorySuffixes = 0;
    // Of the file names without extension, those made like a name wherever
    // they stand: a single match of one completed by an extension its
    // entry's type goes by may be written.
    std::size_t nameLikeStems = 0;
};

// progress, when not empty, is told how many of the steps of indexing are
// done.
StringIndex indexStrings(const StringStore& store,
                         const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

inline std::uint64_t suffixKey(std::uint32_t length, std::uint32_t h0) {
    return std::uint64_t{length} << 32 | h0;
}

// The relative directories of a length whose H0 is h0.
std::span<const SuffixKey> suffixesWithKey(const StringIndex& index, const SuffixLength& length,
                                           std::uint32_t h0);
// Strings whose file name has this hash, and strings whose file name
// without extension has this state.
std::span<const std::pair<NameHash, std::uint32_t>> filesWithHash(const StringIndex& index,
                                                                  NameHash hash);
std::span<const std::pair<std::uint32_t, std::uint32_t>> stemsWithState(const StringIndex& index,
                                                                        std::uint32_t state);

// The end of the components a suffix covers.
std::size_t suffixEnd(const ParsedString& parsed, bool whole);

}  // namespace names
