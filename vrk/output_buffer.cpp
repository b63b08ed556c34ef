/*
 * Gathers text until a block is full and then writes it in one call, so a caller of put must end
 * with finishOutput, or the last, partly filled block is never written.
 */
#include "vrk/output_buffer.h"

namespace vrkcli {

void put(OutputBuffer& out, std::string_view text) {
    if (out.failure) return;
    out.pending.append(text);
    if (out.pending.size() >= kOutputBlockBytes) flushOutput(out);
}

void flushOutput(OutputBuffer& out) {
    if (!out.failure && !out.pending.empty()) {
        if (auto written = platform::writeStdout(out.pending); !written) out.failure = written.error();
    }
    // Emptied after a failed write too, so that a broken output does not hold on to its text.
    out.pending.clear();
}

bool outputFailed(const OutputBuffer& out) { return out.failure.has_value(); }

bool finishOutput(OutputBuffer& out, report::Diagnostics& diagnostics) {
    flushOutput(out);
    if (!out.failure) return true;
    report::failStandardOutput(diagnostics, *out.failure);
    return false;
}

int printWhole(std::string_view text) {
    OutputBuffer out;
    put(out, text);
    report::Diagnostics diagnostics{"vrk"};
    return finishOutput(out, diagnostics) ? 0 : 1;
}

}  // namespace vrkcli
