/*
 * Turns failures of Win32 and C runtime calls into one SysError code, and that code back into
 * message text or a yes-or-no answer. The two functions that read the thread's last error must be
 * called straight after the failed call, before any cleanup can overwrite it. Those that describe
 * or test an error work from its code alone and can be called later.
 */
#include "platform/win32/sys_error.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

// FormatMessageW's text for a Win32 code, as UTF-8 without the line end
// and full stop it comes with, so that it fits inside a message line.
std::string win32Text(DWORD code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to memory it allocates in
    // text, which LocalFree must release; FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such
    // as %1 alone, as no arguments are given.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0 && text) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes,
                            nullptr, nullptr);
    }
    if (text) LocalFree(text);
    // The line end goes first, as the full stop is the last character only without it.
    while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == '\n' || utf8.back() == ' '))
        utf8.pop_back();
    if (!utf8.empty() && utf8.back() == '.') utf8.pop_back();
    if (utf8.empty()) utf8 = "system error " + std::to_string(code);
    return utf8;
}

}  // namespace

SysError lastWin32Error() {
    const DWORD code = GetLastError();
    if (code == 0) return SysError{kCrtErrorFlag | EIO};  // failed without saying why
    return SysError{static_cast<int>(code)};
}

SysError lastCrtError() { return SysError{kCrtErrorFlag | (errno != 0 ? errno : EIO)}; }

std::string describe(SysError error) {
    switch (error.code) {
        case kNotRegularFile: return "not a regular file";
        case kEmbeddedNul: return "name holds a NUL character";
        case kIsLink: return "is a link or junction, not followed";
        case kUnusableName: return "not a usable file name";
        case kNotWritable: return "neither a regular file, a pipe nor a character device";
        case kIsDirectory: return "is a directory";
        default: break;
    }
    // The negative codes have to be matched before this test: in two's complement -1 has bit 29
    // set too. Clearing the flag gives errno back, so 0x20000002 becomes 2.
    if (error.code & kCrtErrorFlag) return std::strerror(error.code & ~kCrtErrorFlag);
    return win32Text(static_cast<DWORD>(error.code));
}

bool isNotFound(SysError error) {
    // ERROR_DIRECTORY: a file where a directory was expected, as ENOTDIR.
    return error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND ||
           error.code == ERROR_DIRECTORY || error.code == (kCrtErrorFlag | ENOENT);
}

bool alreadyExists(SysError error) {
    return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS ||
           error.code == (kCrtErrorFlag | EEXIST);
}

}  // namespace platform
