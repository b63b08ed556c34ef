// Interruption on Windows. The console control handler runs on a thread of
// its own, and each file in progress is still open on the thread writing
// it, where Windows will not delete it. So the handler only raises a flag
// and waits; each writing thread, at its next write (interruptPoint),
// closes and removes its own file; the last one exits as an interrupted
// program does, and the others wait for the end.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/interrupt_point.h"
#include "platform/platform.h"
#include "platform/win32/held_files.h"

namespace platform {

namespace {

constexpr UINT kInterruptedExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr DWORD kCleanupWaitMilliseconds = 4000;
constexpr DWORD kPollMilliseconds = 10;
// More threads than this writing at once wait for a slot.
constexpr std::size_t kSlots = 256;

// A thread's file in progress; only its owner touches file and path.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> marked{false};
    File file;
    std::u16string path;
};

std::array<Slot, kSlots> slots;
std::atomic<bool> interrupted{false};

bool anyMarked() {
    for (const Slot& slot : slots)
        if (slot.marked) return true;
    return false;
}

// Waits until every thread has removed its file, or the wait is over.
void waitForCleanup() {
    for (DWORD waited = 0; anyMarked() && waited < kCleanupWaitMilliseconds;
         waited += kPollMilliseconds)
        Sleep(kPollMilliseconds);
}

BOOL WINAPI onControlEvent(DWORD) {
    removeHeldFiles();
    if (!anyMarked()) return FALSE;  // nothing to clean up: the default handler ends the program
    interrupted = true;
    // The writing threads remove their files at their next write; should
    // one be stuck, the default handler ends the program after this.
    waitForCleanup();
    return FALSE;
}

// The calling thread's slot, taken when it marks a file and given back
// when it clears it. A plain pointer: MinGW's runtime runs the destructor
// of a thread_local object after the thread's storage is freed, so a slot
// cannot be given back as the thread ends.
thread_local Slot* slotOfThread = nullptr;

Slot& ownSlot() {
    while (!slotOfThread) {
        for (Slot& slot : slots) {
            bool expected = false;
            if (slot.taken.compare_exchange_strong(expected, true)) {
                slotOfThread = &slot;
                break;
            }
        }
        if (!slotOfThread) Sleep(1);
    }
    return *slotOfThread;
}

void giveBackSlot() {
    Slot* slot = slotOfThread;
    if (!slot) return;
    slot->marked = false;
    slotOfThread = nullptr;
    slot->taken = false;
}

// Closes and removes the calling thread's file in progress, if any.
void removeOwn() {
    Slot* slot = slotOfThread;
    if (!slot || !slot->marked) return;
    slot->marked = false;
    if (slot->file.isOpen()) closeFile(slot->file);
    removeFile(slot->path);
}

// After an interruption: the last thread to clean up ends the program; the
// others wait for it.
[[noreturn]] void endInterrupted() {
    if (anyMarked()) {
        for (;;) Sleep(INFINITE);
    }
    ExitProcess(kInterruptedExit);
}

// "vrk: out of memory", made before it is needed.
char outOfMemoryLine[256];

// Allocates nothing but the file's removal: memory is what has run out.
// The other writing threads remove theirs at their next write.
void endOutOfMemory() {
    interrupted = true;
    removeOwn();
    waitForCleanup();
    removeHeldFiles();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), outOfMemoryLine,
              static_cast<DWORD>(std::strlen(outOfMemoryLine)), &written, nullptr);
    ExitProcess(1);
}

}  // namespace

void installInterruptCleanup() { SetConsoleCtrlHandler(onControlEvent, TRUE); }

void markFileInProgress(const Directory& directory, std::u16string_view name, File file) {
    std::u16string path = directory.path;
    path.append(u"/").append(name);
    markFileInProgress(path, file);
}

void markFileInProgress(std::u16string_view path, File file) {
    Slot& slot = ownSlot();
    slot.marked = false;
    slot.path.assign(path);
    slot.file = file;
    slot.marked = true;
}

void clearFileInProgress() {
    giveBackSlot();
    if (interrupted) endInterrupted();  // the file is whole: only the end remains
}

void interruptPoint() {
    if (!interrupted) return;
    removeOwn();
    endInterrupted();
}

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

}  // namespace platform
