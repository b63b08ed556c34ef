// Interruption and running out of memory on POSIX. A signal lands on one
// thread while the others go on, so the end follows file_steps.h: no step
// begins once the program is ending, the steps under way are waited for,
// then every file in progress that exists is removed, and the program dies
// of the signal (or exits with status 1 after one line). Everything here
// that the end runs is async-signal-safe: atomics, unlinkat, write,
// clock_gettime, sched_yield, sigprocmask, signal, raise, _exit.
//
// A signal that lands on a thread in the middle of a step (a file created
// but not yet recorded) cannot end the program there: the thread finishes
// the step first and ends the program as it leaves it.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/file_steps.h"
#include "platform/platform.h"
#include "platform/posix/held_files.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

constexpr std::size_t kMarkedNameBytes = 4096;
// More threads than this with a file in progress at once wait for a slot.
constexpr std::size_t kSlots = 256;
// The longest wait for the steps under way. A step is one system call on a
// file; one that hangs (a lost network mount) must not keep the program
// from ending, and removing a file that is being written leaves nothing.
constexpr long long kStepWaitNanoseconds = 5'000'000'000;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A thread's file in progress. Its owner changes marked, created,
// directory and name only within a step; the end reads them once no step
// is under way. handle is the owner's alone.
struct Slot {
    std::atomic<bool> taken{false};  // by a thread
    std::atomic<bool> inStep{false};
    bool marked = false;
    bool created = false;  // the file exists: this thread created it
    int directory = AT_FDCWD;
    int handle = -1;  // open for writing
    char name[kMarkedNameBytes + 1] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only use lock-free atomics");

std::array<Slot, kSlots> slots;
std::atomic<bool> ending{false};

// The calling thread's slot. A plain pointer, so that the signal handler
// reads it without running any initialisation of thread storage.
thread_local Slot* slotOfThread = nullptr;
// A signal that landed on this thread during a step: the thread ends the
// program when the step is over.
thread_local volatile std::sig_atomic_t signalAfterStep = 0;

// Gives the slot back when its thread ends.
struct SlotRelease {
    ~SlotRelease() {
        Slot* slot = slotOfThread;
        if (!slot) return;
        beginFileStep();
        slot->marked = slot->created = false;
        endFileStep();
        slotOfThread = nullptr;
        slot->taken.store(false);
    }
};
thread_local SlotRelease slotRelease;

Slot& ownSlot() {
    while (!slotOfThread) {
        for (Slot& slot : slots) {
            bool expected = false;
            if (slot.taken.compare_exchange_strong(expected, true)) {
                slotOfThread = &slot;
                (void)&slotRelease;  // its destructor gives the slot back
                break;
            }
        }
        if (!slotOfThread) ::sched_yield();
    }
    return *slotOfThread;
}

void blockEndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

// What a thread does once another one ends the program.
[[noreturn]] void stopForGood() {
    blockEndingSignals();
    for (;;) ::pause();
}

long long nanosecondsNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Waits for every step under way on another thread than own, within bounds.
void waitForSteps(const Slot* own) {
    const long long deadline = nanosecondsNow() + kStepWaitNanoseconds;
    for (const Slot& slot : slots) {
        if (&slot == own) continue;
        while (slot.inStep.load() && nanosecondsNow() < deadline) ::sched_yield();
    }
}

// "vrk: out of memory", made before it is needed.
char outOfMemoryLine[256];

void writeError(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Runs on the one thread that ends the program, with the ending signals
// blocked: removes every file in progress once no thread can create or
// write one any more, then dies of signal, or with status 1 and one line
// for out of memory (signal 0).
[[noreturn]] void endProgram(const Slot* own, int signal) {
    waitForSteps(own);
    for (const Slot& slot : slots)
        if (slot.marked && slot.created) ::unlinkat(slot.directory, slot.name, 0);
    removeHeldFiles();
    if (signal == 0) {
        writeError(outOfMemoryLine);
        ::_exit(1);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);  // the signal, pending, ends the program here
    ::_exit(128 + signal);
}

// After the thread's step: the end has begun meanwhile, by this thread or
// another.
[[noreturn]] void endOrStop(const Slot* own) {
    blockEndingSignals();
    if (signalAfterStep != 0) endProgram(own, signalAfterStep);
    stopForGood();
}

extern "C" void onEndingSignal(int signal) {
    const Slot* own = slotOfThread;
    const bool inStep = own && own->inStep.load();
    if (ending.exchange(true)) {
        if (inStep) return;  // the step ends, and the thread with it
        if (signalAfterStep != 0) endProgram(own, signalAfterStep);
        stopForGood();
    }
    if (inStep) {
        signalAfterStep = signal;
        return;
    }
    endProgram(own, signal);
}

// Allocates nothing: memory is what has run out.
void endOutOfMemory() {
    blockEndingSignals();
    if (ending.exchange(true)) stopForGood();
    endProgram(slotOfThread, 0);
}

void mark(int directory, std::u16string_view name, File file) {
    const auto native = nativePath(name);
    Slot& slot = ownSlot();
    beginFileStep();
    if (!native || native->size() > kMarkedNameBytes) {
        slot.marked = slot.created = false;  // the system could not create it either
    } else if (!slot.marked || slot.directory != directory ||
               std::strcmp(slot.name, native->c_str()) != 0) {
        std::memcpy(slot.name, native->c_str(), native->size() + 1);
        slot.directory = directory;
        slot.marked = true;
        slot.created = false;
        slot.handle = -1;
    }
    // Marked again with the file open: it exists.
    if (slot.marked && file.isOpen()) {
        slot.created = true;
        slot.handle = static_cast<int>(file.native);
    }
    endFileStep();
}

}  // namespace

bool beginFileStep() {
    Slot* slot = slotOfThread;
    if (!slot) return false;
    slot->inStep.store(true);
    if (!ending.load()) return true;
    slot->inStep.store(false);
    endOrStop(slot);
}

void endFileStep() {
    Slot* slot = slotOfThread;
    if (!slot) return;
    slot->inStep.store(false);
    if (ending.load()) endOrStop(slot);
}

bool isFileInProgress(File file) {
    const Slot* slot = slotOfThread;
    return slot && file.isOpen() && slot->handle == static_cast<int>(file.native);
}

void noteFileCreated(int directory, const char* name, File file) {
    Slot* slot = slotOfThread;
    if (!slot || !slot->marked || slot->created || slot->directory != directory ||
        std::strcmp(slot->name, name) != 0)
        return;
    slot->created = true;
    slot->handle = static_cast<int>(file.native);
}

void noteFileClosed(File file) {
    Slot* slot = slotOfThread;
    if (slot && slot->handle == static_cast<int>(file.native)) slot->handle = -1;
}

void installInterruptCleanup() {
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    // A second signal waits: the first one's end goes on undisturbed.
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    // The steps' system calls are not cut short by a signal that lands
    // while the thread finishes its step.
    action.sa_flags = SA_RESTART;
    // SIGPIPE too: a reader that stops reading ends the program quietly,
    // and no partial file may stay behind.
    for (int signal : kEndingSignals) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void markFileInProgress(const Directory& directory, std::u16string_view name, File file) {
    mark(static_cast<int>(directory.native), name, file);
}

void markFileInProgress(std::u16string_view path, File file) { mark(AT_FDCWD, path, file); }

void clearFileInProgress() {
    Slot& slot = ownSlot();
    beginFileStep();
    slot.marked = slot.created = false;
    slot.handle = -1;
    endFileStep();
}

void installOutOfMemoryHandler(std::u16string_view programPath) {
    const std::size_t slash = programPath.rfind(u'/');
    const auto name = nativePath(programPath.substr(slash == std::u16string_view::npos ? 0 : slash + 1));
    std::snprintf(outOfMemoryLine, sizeof outOfMemoryLine, "%.200s: out of memory\n",
                  name ? name->c_str() : "");
    std::set_new_handler(endOutOfMemory);
}

}  // namespace platform
