// Messages go out as the bytes they are (UTF-8), unconverted: the C
// runtime's streams would turn LF into CR LF.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/win32/sys_error.h"

namespace platform {

namespace {

Result<Ok, SysError> writeFully(DWORD which, std::string_view text) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return SysError{ERROR_INVALID_HANDLE};
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!WriteFile(handle, text.data(), chunk, &written, nullptr)) return lastWin32Error();
        if (written == 0) return SysError{ERROR_WRITE_FAULT};
        text.remove_prefix(written);
    }
    return Ok{};
}

}  // namespace

Result<Ok, SysError> writeStdout(std::string_view text) {
    // Raw writes and the C runtime's stream share the handle: what the
    // stream holds goes first.
    std::fflush(stdout);
    return writeFully(STD_OUTPUT_HANDLE, text);
}

bool isBrokenPipe(SysError error) {
    return error.code == ERROR_BROKEN_PIPE || error.code == ERROR_NO_DATA ||
           error.code == (kCrtErrorFlag | EPIPE);
}

// Messages have nowhere left to go when standard error fails.
void writeStderr(std::string_view text) { (void)writeFully(STD_ERROR_HANDLE, text); }

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void writeStderrLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    writeStderr(text);
}

}  // namespace platform
