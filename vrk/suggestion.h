// "Did you mean ...?": the names a mistyped option or command was most
// likely meant to be, and the paths a pattern that selected nothing was
// most likely meant to select. Pure: no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/near_match.h"
#include "pattern/path_pattern.h"

namespace vrkcli {

// How many edits still leave a name of this many units recognisable.
std::size_t editsAllowed(std::size_t length);

// The candidates typed is closest to, best first and at most three; none
// when nothing is close. Dashes in front and ASCII letter case do not count:
// "-json" finds "--json". A candidate is close when it is typed with the
// other number of dashes, when one begins with the other ("--nam" and
// "--names"), or when a letter or two were dropped, added, changed or
// swapped ("crate", "lsit").
std::vector<std::string> closestNames(std::string_view typed,
                                      std::span<const std::string> candidates);

// "; did you mean A?", "; did you mean A or B?", or "" for no names.
std::string didYouMean(std::span<const std::string> names);

// What a pattern that selected nothing was meant to select, gathered from
// every path it was matched against. A pattern matched from the root that
// would match at any depth ("maps/x" where "data/maps/x" is) is told so;
// any other gets the paths it comes nearest to, within a few edits for its
// length (see pattern/near_match.h).
struct PatternHint {
    pattern::PathPattern pattern;
    pattern::PathPattern anyDepth;  // its "**/" form; selects nothing when there is none
    std::uint64_t anyDepthMatches = 0;
    std::u16string firstAnyDepthMatch;
    std::size_t mostEdits = 0;  // that leave it recognisable
    std::size_t fewestEdits = 0;
    std::vector<std::u16string> nearest;  // with fewestEdits, distinct, the first met
};

// The search for hints stops after this much work in all (steps of a
// pattern visited, see pattern::NearScratch), so that a table of millions
// of entries costs a second at most.
inline constexpr std::uint64_t kMostHintWork = std::uint64_t{1} << 28;

PatternHint patternHintFor(const pattern::PathPattern& pattern);

// Offers the hint one path, a file's; scratch is shared by every hint of
// one search, and its work bounds them all together.
void offerPath(PatternHint& hint, std::u16string_view path, pattern::MatchScratch& matchScratch,
               pattern::NearScratch& nearScratch);

// "; **/maps/x would match data/maps/x" (with "and N more" past one),
// "; did you mean A or B?", or "" when nothing came near.
std::string hintText(const PatternHint& hint);

}  // namespace vrkcli
