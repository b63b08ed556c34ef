#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

void writeFully(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to report to
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void writeStdout(std::string_view text) { writeFully(STDOUT_FILENO, text); }

void writeStderr(std::string_view text) { writeFully(STDERR_FILENO, text); }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void writeStderrLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    writeFully(STDERR_FILENO, text);
}

}  // namespace platform
