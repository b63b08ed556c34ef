// -j N, --jobs N: how many threads a command shares its work out over.
// What a run writes is the same for every N; without the option, or with
// -j 0, as many as the machine has processors.
#pragma once

#include "vrk/command_parser.h"

namespace vrkcli {

// Sets jobs to the default and declares the option that changes it.
OptionHandle addJobsOption(CommandParser& parser, unsigned& jobs);

}  // namespace vrkcli
