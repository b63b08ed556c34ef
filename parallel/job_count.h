// How many threads a count of jobs the user gives stands for.
#pragma once

#include <optional>
#include <string_view>

namespace parallel {

// More threads than this gain nothing and cost memory.
inline constexpr unsigned kMostJobs = 256;

// The number of jobs a run uses unless told otherwise: one per processor,
// up to kMostJobs.
unsigned defaultJobCount(unsigned processors);

// The count text stands for: a whole number in decimal digits alone,
// leading zeros allowed ("010" is ten), from 1 to kMostJobs, or 0 for the
// default. Nothing for any other text: no sign, no space, no base prefix.
std::optional<unsigned> jobCountOf(std::string_view text, unsigned processors);

}  // namespace parallel
