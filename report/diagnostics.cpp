#include "report/diagnostics.h"

#include "platform/platform.h"
#include "report/progress.h"

namespace report {

void note(Diagnostics& diagnostics, std::string_view text) {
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

}  // namespace report
