#include "vrk/jobs_option.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "parallel/ordered_work.h"

namespace vrkcli {

CLI::Option* addJobsOption(CLI::App& app, unsigned& jobs) {
    jobs = std::min(parallel::processorCount(), kMostJobs);
    // Digits only: CLI11 would take "-5" or "0x10" for a number.
    const CLI::Validator wholeJobs(
        [](const std::string& text) {
            unsigned value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc{} && end == text.data() + text.size() && value >= 1 &&
                value <= kMostJobs)
                return std::string();
            return "N must be a whole number from 1 to " + std::to_string(kMostJobs);
        },
        "", "jobs");
    return app
        .add_option("-j,--jobs", jobs,
                    "share the work out over N threads (default: the number of processors); "
                    "what is written is the same for every N")
        ->type_name("N")
        ->check(wholeJobs);
}

}  // namespace vrkcli
