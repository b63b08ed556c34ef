// How near a path comes to being selected by a pattern, for saying what a
// pattern that selected nothing was most likely meant to select. Pure: no
// I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/path_pattern.h"

namespace pattern {

// Reused state, so that trying a million paths allocates nothing after the
// first. work counts the steps visited, for a caller that bounds its search.
struct NearScratch {
    std::vector<std::uint8_t> cost, next;  // per step: the fewest edits to be there
    std::vector<std::uint8_t> swapCost, swapNext;  // per step: halfway through a swap
    std::uint64_t work = 0;
};

struct NearMatch {
    std::size_t edits = 0;
    std::size_t length = 0;  // units of the path selected: all of it, or a directory it lies in
};

// The fewest edits after which the pattern selects path or a directory it
// lies in, when that is at most most. An edit is a code point of the path
// that the pattern lacks, one the pattern has and the path lacks, one
// changed for another or two neighbours swapped; a pattern that ends in a
// separator is one edit from a file. Of matches with as few edits, the
// shortest (the directory highest up) counts. Its cost is the pattern's
// length times the path's at most, less where no edit count below most
// survives the path's first units.
std::optional<NearMatch> nearestMatch(const PathPattern& pattern, std::u16string_view path,
                                      PathKind kind, std::size_t most, NearScratch& scratch);

// How many code points the pattern spells out, wildcards and separators
// left aside: how much of it there is to be recognised.
std::size_t literalLength(const PathPattern& pattern);

// The pattern's text to be found at any depth ("maps/x" gives "**/maps/x"),
// for a pattern matched from the root; empty for any other.
std::u16string anyDepthText(const PathPattern& pattern);

}  // namespace pattern
