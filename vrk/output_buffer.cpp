#include "vrk/output_buffer.h"

#include "platform/platform.h"

namespace vrkcli {

void put(OutputBuffer& out, std::string_view text) {
    out.pending.append(text);
    if (out.pending.size() >= kOutputBlockBytes) flushOutput(out);
}

void flushOutput(OutputBuffer& out) {
    platform::writeStdout(out.pending);
    out.pending.clear();
}

}  // namespace vrkcli
