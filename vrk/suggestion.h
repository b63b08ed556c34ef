// "Did you mean ...?": the names a mistyped option or command was most
// likely meant to be. Pure: no I/O.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrkcli {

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

}  // namespace vrkcli
