// -j N, --jobs N: how many threads a command shares its work out over.
// What a run writes is the same for every N; without the option, as many
// as the machine has processors.
#pragma once

#include <CLI/CLI.hpp>

namespace vrkcli {

// More threads than this gain nothing and cost memory.
inline constexpr unsigned kMostJobs = 256;

// Sets jobs to the default and declares the option that changes it.
CLI::Option* addJobsOption(CLI::App& app, unsigned& jobs);

}  // namespace vrkcli
