// Interruption and running out of memory on Windows. The console control
// handler runs on a thread of its own while the others go on, so the end
// follows file_steps.h: no step begins once the program is ending, the
// steps under way are waited for, then every file in progress that exists
// is closed (Windows removes no file that is still open) and removed, and
// the program exits as an interrupted program does (or with status 1 after
// one line). Once no step is under way and none can begin, no thread
// touches its file again, so the ending thread may close it.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/file_steps.h"
#include "platform/platform.h"
#include "platform/win32/wide_path.h"
#include "platform/win32/held_files.h"

namespace platform {

namespace {

constexpr UINT kInterruptedExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// The longest wait for the steps under way; a file still in a step after
// it is left open, as closing it under its thread would be unsafe.
constexpr DWORD kStepWaitMilliseconds = 4000;
// More threads than this with a file in progress at once wait for a slot.
constexpr std::size_t kSlots = 256;

// A thread's file in progress. Its owner changes marked, created, file and
// path only within a step; the end reads them once no step is under way.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> inStep{false};
    bool marked = false;
    bool created = false;  // the file exists: this thread created it
    File file;             // open while the thread writes it
    std::wstring path;     // as the system takes it, made before the step
};

std::array<Slot, kSlots> slots;
std::atomic<bool> ending{false};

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

// What a thread does once the program is ending: the ending thread exits
// the process.
[[noreturn]] void stopForGood() {
    for (;;) Sleep(INFINITE);
}

// Runs on the one thread that ends the program: waits for the steps under
// way, then closes and removes every file in progress that exists.
// Allocates nothing: memory may be what has run out.
void removeFilesInProgress(const Slot* own) {
    const ULONGLONG deadline = GetTickCount64() + kStepWaitMilliseconds;
    for (const Slot& slot : slots) {
        if (&slot == own) continue;
        while (slot.inStep.load() && GetTickCount64() < deadline) Sleep(1);
    }
    for (Slot& slot : slots) {
        if (!slot.marked || !slot.created || (&slot != own && slot.inStep.load())) continue;
        if (slot.file.isOpen()) std::fclose(reinterpret_cast<std::FILE*>(slot.file.native));
        slot.file = File{};
        DeleteFileW(slot.path.c_str());
    }
    removeHeldFiles();
}

BOOL WINAPI onControlEvent(DWORD) {
    if (ending.exchange(true)) stopForGood();  // another thread ends the program
    removeFilesInProgress(nullptr);
    ExitProcess(kInterruptedExit);
}

// "vrk: out of memory", made before it is needed.
char outOfMemoryLine[256];

void endOutOfMemory() {
    if (ending.exchange(true)) stopForGood();
    removeFilesInProgress(slotOfThread);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), outOfMemoryLine,
              static_cast<DWORD>(std::strlen(outOfMemoryLine)), &written, nullptr);
    ExitProcess(1);
}

}  // namespace

bool beginFileStep() {
    Slot* slot = slotOfThread;
    if (!slot) return false;
    slot->inStep.store(true);
    if (!ending.load()) return true;
    slot->inStep.store(false);
    stopForGood();
}

void endFileStep() {
    Slot* slot = slotOfThread;
    if (!slot) return;
    slot->inStep.store(false);
    if (ending.load()) stopForGood();
}

bool isFileInProgress(File file) {
    const Slot* slot = slotOfThread;
    return slot && file.isOpen() && slot->file.native == file.native;
}

void noteFileCreated(const wchar_t* path, File file) {
    Slot* slot = slotOfThread;
    if (!slot || !slot->marked || slot->created || slot->path != path) return;
    slot->created = true;
    slot->file = file;
}

void noteFileClosed(File file) {
    Slot* slot = slotOfThread;
    if (slot && slot->file.native == file.native) slot->file = File{};
}

void installInterruptCleanup() { SetConsoleCtrlHandler(onControlEvent, TRUE); }

void markFileInProgress(const Directory& directory, std::u16string_view name, File file) {
    std::u16string path = directory.path;
    path.append(u"/").append(name);
    markFileInProgress(path, file);
}

void markFileInProgress(std::u16string_view path, File file) {
    // Made before the step, which allocates nothing; the slot's former path
    // is freed after it.
    std::optional<std::wstring> wide = widePath(path);
    Slot& slot = ownSlot();
    beginFileStep();
    if (!wide) {
        slot.marked = slot.created = false;  // the system could not create it either
    } else if (!slot.marked || slot.path != *wide) {
        slot.path.swap(*wide);
        slot.marked = true;
        slot.created = false;
        slot.file = File{};
    }
    // Marked again with the file open: it exists.
    if (slot.marked && file.isOpen()) {
        slot.created = true;
        slot.file = file;
    }
    endFileStep();
}

void clearFileInProgress() {
    Slot* slot = slotOfThread;
    if (!slot) return;
    beginFileStep();
    slot->marked = slot->created = false;
    slot->file = File{};
    endFileStep();
    slotOfThread = nullptr;
    slot->taken.store(false);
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
