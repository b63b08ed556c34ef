// Standard output gathered into large blocks: a listing of a million
// entries is a few dozen writes, not a million. A failed write is kept,
// and what follows it is dropped, so that the command reports it once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "report/diagnostics.h"

namespace vrkcli {

inline constexpr std::size_t kOutputBlockBytes = 1 << 20;

struct OutputBuffer {
    std::string pending;
    std::optional<platform::SysError> failure;
};

void put(OutputBuffer& out, std::string_view text);
// Writes what is pending.
void flushOutput(OutputBuffer& out);
// Whether the output has failed, so that a long run can stop early.
bool outputFailed(const OutputBuffer& out);
// Writes what is pending and reports a failure of the output as a whole:
// one error line (none for a reader that closed the pipe: it wants no
// more). False when the output failed.
bool finishOutput(OutputBuffer& out, report::Diagnostics& diagnostics);

// Text that is the whole output of a command, such as its help: the exit
// status, 1 when standard output failed.
int printWhole(std::string_view text);

}  // namespace vrkcli
