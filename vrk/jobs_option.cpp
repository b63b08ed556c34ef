/*
 * Seeds the caller's count with the machine's default, then declares an option whose text is
 * parsed into it and checked against the accepted range.
 */
#include "vrk/jobs_option.h"

#include <string>

#include "parallel/job_count.h"
#include "parallel/ordered_work.h"

namespace vrkcli {

OptionHandle addJobsOption(CommandParser& parser, unsigned& jobs) {
    const unsigned processors = parallel::processorCount();
    jobs = parallel::defaultJobCount(processors);
    return parser
        .addOption(
            "-j,--jobs",
            [&jobs, processors](const std::string& text) {
                // Runs while the parser parses and writes through the reference, so jobs must
                // still exist then; a refused text leaves the count as it was.
                const auto count = parallel::jobCountOf(text, processors);
                if (count) jobs = *count;
                return count.has_value();
            },
            "share the work out over N threads (default, and with 0: one per processor); what "
            "is written is the same for every N")
        .typeName("N")
        .check([](const std::string& text) -> std::string {
            if (parallel::jobCountOf(text, 1)) return "";
            return "N must be a whole number from 0 to " + std::to_string(parallel::kMostJobs);
        });
}

}  // namespace vrkcli
