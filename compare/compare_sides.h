// What differs between two sides: entries only in one of them, and entries
// of one pair whose bytes differ, compared exactly and in bounded pieces,
// so that memory does not grow with the size of an entry.
#pragma once

#include <string>
#include <vector>

#include "compare/side_entries.h"

namespace compare {

struct Difference {
    enum class Kind { Added, Removed, Modified };  // in the second side only, first only, both
    Kind kind = Kind::Modified;
    std::u16string path;
};

// The differences sorted by path, or a line saying why the sides could not
// be compared. With firstOnly, the comparison ends at the first difference
// found, whichever it is.
Result<std::vector<Difference>, std::string> compareSides(const Side& first, const Side& second,
                                                          bool firstOnly);

}  // namespace compare
