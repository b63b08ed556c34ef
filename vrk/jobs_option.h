// -j N / --jobs N: how many threads a command's work is shared out over.
// What a command writes is the same for every N; -j 1 works on the calling
// thread alone.
#pragma once

#include <CLI/CLI.hpp>

namespace vrkcli {

// More threads than this would only take memory: a command keeps a few
// pieces of work in flight per thread.
inline constexpr unsigned kMaxJobs = 1024;

// Declares the option on app; jobs starts as the number of processors.
void addJobsOption(CLI::App& app, unsigned& jobs);

}  // namespace vrkcli
