#include "parallel/job_count.h"

#include <algorithm>
#include <charconv>

namespace parallel {

unsigned defaultJobCount(unsigned processors) { return std::clamp(processors, 1u, kMostJobs); }

std::optional<unsigned> jobCountOf(std::string_view text, unsigned processors) {
    unsigned count = 0;
    const char* const end = text.data() + text.size();
    // from_chars reads decimal digits only, and no sign for an unsigned.
    const auto [last, error] = std::from_chars(text.data(), end, count);
    if (text.empty() || error != std::errc{} || last != end || count > kMostJobs) return std::nullopt;
    return count == 0 ? defaultJobCount(processors) : count;
}

}  // namespace parallel
