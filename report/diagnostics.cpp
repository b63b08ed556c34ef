/*
 * Builds the programs' error lines and records failure for the exit status. Messages go through
 * note, which takes any progress line off the terminal first; fail adds the failed flag, which
 * nothing here resets.
 */
#include "report/diagnostics.h"

#include "platform/platform.h"
#include "report/progress.h"

namespace report {

void note(Diagnostics& diagnostics, std::string_view text) {
    // The progress line ends without a newline, so text written now would run on from it.
    if (diagnostics.progress) clearProgress(*diagnostics.progress);
    std::string line;
    line.reserve(diagnostics.program.size() + 2 + text.size());
    line.append(diagnostics.program).append(": ").append(text);
    platform::writeStderrLine(line);
}

void fail(Diagnostics& diagnostics, std::string_view text) {
    note(diagnostics, text);
    diagnostics.failed = true;
}

void failStandardOutput(Diagnostics& diagnostics, platform::SysError error) {
    // The flag is set directly here, because going through fail would print a line.
    if (platform::isBrokenPipe(error)) {
        diagnostics.failed = true;
        return;
    }
    fail(diagnostics, "standard output: write failed: " + platform::describe(error));
}

std::string temporaryFailureText(std::u16string_view target,
                                 const platform::TemporaryFailure& failure) {
    const std::string shown = platform::displayText(target);
    const std::string cause = platform::describe(failure.error);
    switch (failure.step) {
        case platform::TemporaryFailure::Step::Open: return "can't write " + shown + ": " + cause;
        case platform::TemporaryFailure::Step::Create:
            return "can't create a temporary file beside " + shown + ": " + cause;
        case platform::TemporaryFailure::Step::Close:
            return shown + ": write failed: " + cause;
        case platform::TemporaryFailure::Step::Rename:
            // Rename shares the return after the switch, so a step outside the four cases would
            // also read as a failed replacement.
            break;
    }
    return "can't replace " + shown + ": " + cause;
}

}  // namespace report
