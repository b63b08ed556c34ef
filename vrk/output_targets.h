// The files a command writes by name must be neither files it reads nor one
// another: an output written over an input destroys what is being read,
// and two outputs on one file lose the first.
#pragma once

#include <span>
#include <string>

#include "report/diagnostics.h"

namespace vrkcli {

struct RunFile {
    std::u16string path;
    std::string role;  // as messages name it: "the archive", "-o", ...
    // An input that an output may replace: a list the run extends, which is
    // read in full before the output replaces it.
    bool mayBeReplaced = false;
};

// True when no output is an input (other than one that may be replaced)
// or another output; otherwise one error line, and nothing is to be done.
// FIFOs and devices (/dev/null, /dev/stdout) are written in place and
// never clash.
bool refuseClashes(std::span<const RunFile> inputs, std::span<const RunFile> outputs,
                   report::Diagnostics& diagnostics);

}  // namespace vrkcli
