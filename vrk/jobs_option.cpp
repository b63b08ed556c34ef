#include "vrk/jobs_option.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "parallel/ordered_work.h"

namespace vrkcli {

void addJobsOption(CLI::App& app, unsigned& jobs) {
    jobs = std::min(parallel::processorCount(), kMaxJobs);
    // The words of the help say what N may be; CLI11's range check would
    // add its own.
    const CLI::Validator oneToMax(
        [](const std::string& text) {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc{} && end == text.data() + text.size() && value >= 1 &&
                value <= kMaxJobs)
                return std::string();
            return "N must be a whole number from 1 to " + std::to_string(kMaxJobs);
        },
        "", "jobs");
    app.add_option("-j,--jobs", jobs,
                   "work with N threads, 1 to " + std::to_string(kMaxJobs) +
                       " (default: the number of processors, " + std::to_string(jobs) +
                       "); the output is the same for every N")
        ->type_name("N")
        ->check(oneToMax);
}

}  // namespace vrkcli
