// The programs' diagnostics: every warning and error is one line on
// standard error, beginning with the program's name.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace report {

struct ProgressLine;

struct Diagnostics {
    std::string program;             // "vrkunpack", "vrk", ...
    bool failed = false;             // an error was reported: the run ends with exit status 1
    ProgressLine* progress = nullptr;  // cleared before a line is written, when one is shown
};

// "program: text" on standard error.
void note(Diagnostics& diagnostics, std::string_view text);
// The same, and the run has failed.
void fail(Diagnostics& diagnostics, std::string_view text);

// Standard output failed: one error line, or none when its reader closed
// the pipe (it wants no more); the run has failed either way.
void failStandardOutput(Diagnostics& diagnostics, platform::SysError error);

// Why a file written whole through a temporary beside target is not there:
// the temporary could not be made, the write failed as it was closed, or it
// could not replace target.
std::string temporaryFailureText(std::u16string_view target,
                                 const platform::TemporaryFailure& failure);

}  // namespace report
