// Messages go out as the bytes they are (UTF-8), unconverted: the C
// runtime's streams would turn LF into CR LF.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

void writeFully(DWORD which, std::string_view text) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0)
            return;  // nowhere left to report to
        text.remove_prefix(written);
    }
}

}  // namespace

void writeStdout(std::string_view text) { writeFully(STD_OUTPUT_HANDLE, text); }

void writeStderr(std::string_view text) { writeFully(STD_ERROR_HANDLE, text); }

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void writeStderrLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    writeFully(STD_ERROR_HANDLE, text);
}

}  // namespace platform
