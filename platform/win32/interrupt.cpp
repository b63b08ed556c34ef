// Interruption on Windows. The console control handler runs on a thread of
// its own, and the file in progress is still open on the program's thread,
// where Windows will not delete it. So the handler only raises a flag and
// waits; the program's thread, at its next write (interruptPoint), closes
// and removes the file and exits as an interrupted program does.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/interrupt_point.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr UINT kInterruptedExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr DWORD kCleanupWaitMilliseconds = 4000;

std::atomic<bool> interrupted{false};
std::atomic<bool> marked{false};
File markedFile;
std::u16string markedPath;

BOOL WINAPI onControlEvent(DWORD) {
    if (!marked) return FALSE;  // nothing to clean up: the default handler ends the program
    interrupted = true;
    // The program's thread exits the process at its next write; should it
    // be stuck, the default handler ends it after this.
    Sleep(kCleanupWaitMilliseconds);
    return FALSE;
}

}  // namespace

void installInterruptCleanup() { SetConsoleCtrlHandler(onControlEvent, TRUE); }

void markFileInProgress(const Directory& directory, std::u16string_view name, File file) {
    std::u16string path = directory.path;
    path.append(u"/").append(name);
    markFileInProgress(path, file);
}

void markFileInProgress(std::u16string_view path, File file) {
    marked = false;
    markedPath.assign(path);
    markedFile = file;
    marked = true;
}

void clearFileInProgress() {
    marked = false;
    if (interrupted) ExitProcess(kInterruptedExit);  // the file is whole: only the exit remains
}

namespace {

// "vrk: out of memory", made before it is needed.
char outOfMemoryLine[256];

// Allocates nothing but the file's removal: memory is what has run out.
void endOutOfMemory() {
    if (marked) {
        marked = false;
        if (markedFile.isOpen()) closeFile(markedFile);
        removeFile(markedPath);
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), outOfMemoryLine,
              static_cast<DWORD>(std::strlen(outOfMemoryLine)), &written, nullptr);
    ExitProcess(1);
}

}  // namespace

void installOutOfMemoryHandler(std::u16string_view programPath) {
    std::u16string_view name = programPath;
    if (const std::size_t separator = name.find_last_of(kComponentSeparators);
        separator != std::u16string_view::npos)
        name.remove_prefix(separator + 1);
    if (name.size() > 4) {
        std::u16string extension(name.substr(name.size() - 4));
        for (char16_t& unit : extension)
            if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
        if (extension == u".exe") name.remove_suffix(4);
    }
    // Program names are ASCII; anything else is shown as '?'.
    std::size_t length = 0;
    for (const char16_t unit : name) {
        if (length + 1 >= 200) break;
        outOfMemoryLine[length++] = unit < 0x80 && unit >= 0x20 ? static_cast<char>(unit) : '?';
    }
    std::snprintf(outOfMemoryLine + length, sizeof outOfMemoryLine - length, ": out of memory\n");
    std::set_new_handler(endOutOfMemory);
}

void interruptPoint() {
    if (!interrupted || !marked) return;
    marked = false;
    if (markedFile.isOpen()) closeFile(markedFile);
    removeFile(markedPath);
    ExitProcess(kInterruptedExit);
}

}  // namespace platform
