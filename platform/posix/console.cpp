/*
 * Writes text to the standard streams straight through write(2), with no buffer in between, so
 * nothing needs flushing.
 */
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

Result<Ok, SysError> writeFully(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        // Interrupted before any byte went out, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return SysError{errno};
        // Without progress the loop would never end, so this counts as an error.
        if (written == 0) return SysError{EIO};
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return Ok{};
}

}  // namespace

Result<Ok, SysError> writeStdout(std::string_view text) { return writeFully(STDOUT_FILENO, text); }

bool isBrokenPipe(SysError error) { return error.code == EPIPE; }

// Messages have nowhere left to go when standard error fails.
void writeStderr(std::string_view text) { (void)writeFully(STDERR_FILENO, text); }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void writeStderrLine(std::string_view line) {
    // Joined first, so that text and newline normally leave in one write.
    std::string text(line);
    text += '\n';
    writeStderr(text);
}

}  // namespace platform
