// Interruption on Windows. The console control handler runs on a thread of
// its own, and the file in progress is still open on the program's thread,
// where Windows will not delete it. So the handler only raises a flag and
// waits; the program's thread, at its next write (interruptPoint), closes
// and removes the file and exits as an interrupted program does.
#include <windows.h>

#include <atomic>
#include <cstdlib>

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

void interruptPoint() {
    if (!interrupted || !marked) return;
    marked = false;
    if (markedFile.isOpen()) closeFile(markedFile);
    removeFile(markedPath);
    ExitProcess(kInterruptedExit);
}

}  // namespace platform
