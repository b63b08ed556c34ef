// What differs between two sides: entries only in one of them, and entries
// of one pair whose bytes differ, compared exactly and in bounded pieces,
// so that memory does not grow with the size of an entry. A pair counts
// when its entry is chosen on either side, so that a path named on one side
// only still finds its entry on the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/side_entries.h"

namespace compare {

inline constexpr std::uint32_t kNoText = 0xFFFFFFFF;

struct Difference {
    // In the second side only, the first only, both with other bytes.
    enum class Kind : std::uint8_t { Added, Removed, Modified };
    Kind kind = Kind::Modified;
    bool inSecond = false;    // whose entry shows the path: the second side's, else the first's
    std::uint32_t entry = 0;  // that entry's place among its side's entries
    // Used by sortByPath: the entry's directory and file-name texts among
    // those its side's names give, or kNoText for a hex name.
    std::uint32_t directoryText = kNoText, fileText = kNoText;
};

struct CompareOptions {
    bool keepDifferences = true;  // else they are only counted
    // Entries that only one side holds are left out, as if the other had them.
    bool leaveOutOnlyFirst = false, leaveOutOnlySecond = false;
};

struct Comparison {
    std::vector<Difference> differences;  // in no particular order; see sortByPath
    std::uint64_t differing = 0;          // how many, kept or not
    // The chosen pairs: in the first side only, the second only, both.
    std::uint64_t onlyFirst = 0, onlySecond = 0, inBoth = 0;
};

// Every difference, or a line saying why the sides could not be compared.
// The bytes of every chosen pair that both hold with one size are read
// until they differ, so a side that cannot be read is found whatever else
// differs.
Result<Comparison, std::string> compareSides(const Side& first, const Side& second,
                                             const CompareOptions& options);

// The difference's path, as a listing shows it.
std::u16string pathOf(const Side& first, const Side& second, const Difference& difference);

// Sorts by path (then by kind), working out each archive directory's and
// file name's text once rather than every path, so that memory stays a few
// words per difference.
void sortByPath(std::vector<Difference>& differences, const Side& first, const Side& second);

}  // namespace compare
