/*
 * Finishes a named output by commit or discard, with an empty temporary.path meaning that it was
 * written in place and has only to be closed.
 */
#include "platform/platform.h"

namespace platform {

Result<Ok, SysError> closeNamedOutput(NamedOutput& output) {
    auto closed = closeFile(output.file);
    output.temporary.file = output.file;  // one handle, closed once
    return closed;
}

Result<Ok, TemporaryFailure> commitNamedOutput(NamedOutput& output) {
    if (!output.temporary.path.empty()) return commitTemporary(output.temporary, output.target);
    // Already closed through closeNamedOutput, which reported any failure then.
    if (!output.file.isOpen()) return Ok{};
    auto closed = closeFile(output.file);
    if (!closed) return TemporaryFailure{TemporaryFailure::Step::Close, closed.error()};
    return Ok{};
}

void discardNamedOutput(NamedOutput& output) {
    if (!output.temporary.path.empty()) {
        discardTemporary(output.temporary);
        return;
    }
    if (output.file.isOpen()) closeFile(output.file);
}

bool sameTarget(const PathTarget& a, const PathTarget& b) {
    // If only one side exists, the targets differ. Directory and name decide only when neither
    // exists, and an unknown directory matches nothing.
    if (a.file.known || b.file.known) return a.file.known && b.file.known && a.file == b.file;
    return a.directory.known && a.directory == b.directory && a.name == b.name;
}

}  // namespace platform
