// Interruption on POSIX: the handler removes every file in progress, one
// per thread that is writing one, with the only calls it may make
// (unlinkat, signal, raise), and dies of the signal.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/interrupt_point.h"
#include "platform/platform.h"
#include "platform/posix/held_files.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

constexpr std::size_t kMarkedNameBytes = 4096;
// More threads than this writing at once wait for a slot.
constexpr std::size_t kSlots = 256;

// A thread's file in progress. Its owner moves it from Free or Marked to
// Writing, writes the name, and publishes it as Marked; the handler claims
// a Marked slot as Removing, which the owner never leaves (the program is
// dying). A slot is Writing only before its file exists: a name changes
// only for a file yet to be created.
enum SlotState : int { Free, Writing, Marked, Removing };

struct Slot {
    std::atomic<bool> taken{false};  // by a thread
    std::atomic<int> state{Free};
    int directory = AT_FDCWD;
    char name[kMarkedNameBytes + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only use lock-free atomics");

std::array<Slot, kSlots> slots;

void removeMarked() {
    for (Slot& slot : slots) {
        int expected = Marked;
        if (slot.state.compare_exchange_strong(expected, Removing))
            ::unlinkat(slot.directory, slot.name, 0);
    }
    removeHeldFiles();
}

extern "C" void removeMarkedAndDie(int signal) {
    removeMarked();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered once the handler returns
}

// The calling thread's slot, taken on its first mark and given back when
// the thread ends.
struct SlotOfThread {
    Slot* slot = nullptr;
    ~SlotOfThread() {
        if (!slot) return;
        int expected = Marked;
        slot->state.compare_exchange_strong(expected, Free);
        slot->taken.store(false);
    }
};
thread_local SlotOfThread slotOfThread;

Slot& ownSlot() {
    while (!slotOfThread.slot) {
        for (Slot& slot : slots) {
            bool expected = false;
            if (slot.taken.compare_exchange_strong(expected, true)) {
                slotOfThread.slot = &slot;
                break;
            }
        }
        if (!slotOfThread.slot) ::sched_yield();
    }
    return *slotOfThread.slot;
}

// Moves the slot from one of the owner's states to another; once the
// handler has claimed it, the program is dying: wait for the end.
void moveSlot(Slot& slot, int to) {
    for (;;) {
        int state = slot.state.load();
        if (state == Removing) {
            ::pause();
            continue;
        }
        if (slot.state.compare_exchange_weak(state, to)) return;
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

// Allocates nothing: memory is what has run out.
void endOutOfMemory() {
    removeMarked();
    writeError(outOfMemoryLine);
    ::_exit(1);
}

void mark(int directory, std::u16string_view name) {
    const auto native = nativePath(name);
    Slot& slot = ownSlot();
    if (!native || native->size() > kMarkedNameBytes) {  // the system could not open it either
        moveSlot(slot, Free);
        return;
    }
    // Marked again, now with the file open: nothing changes.
    if (slot.state.load() == Marked && slot.directory == directory &&
        std::strcmp(slot.name, native->c_str()) == 0)
        return;
    moveSlot(slot, Writing);
    std::memcpy(slot.name, native->c_str(), native->size() + 1);
    slot.directory = directory;
    moveSlot(slot, Marked);
}

}  // namespace

void installInterruptCleanup() {
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = removeMarkedAndDie;
    sigemptyset(&action.sa_mask);
    // SIGPIPE too: a reader that stops reading ends the program quietly,
    // and no partial file may stay behind.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void markFileInProgress(const Directory& directory, std::u16string_view name, File) {
    mark(static_cast<int>(directory.native), name);
}

void markFileInProgress(std::u16string_view path, File) { mark(AT_FDCWD, path); }

void clearFileInProgress() { moveSlot(ownSlot(), Free); }

void interruptPoint() {}

void installOutOfMemoryHandler(std::u16string_view programPath) {
    const std::size_t slash = programPath.rfind(u'/');
    const auto name = nativePath(programPath.substr(slash == std::u16string_view::npos ? 0 : slash + 1));
    std::snprintf(outOfMemoryLine, sizeof outOfMemoryLine, "%.200s: out of memory\n",
                  name ? name->c_str() : "");
    std::set_new_handler(endOutOfMemory);
}

}  // namespace platform
