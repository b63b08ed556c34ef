// Interruption on POSIX: the handler removes the file in progress with the
// only calls it may make (unlinkat, signal, raise) and dies of the signal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/interrupt_point.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

constexpr std::size_t kMarkedNameBytes = 4096;

// Written by the program only while marked is 0; read by the handler only
// while it is 1.
volatile std::sig_atomic_t marked = 0;
int markedDirectory = AT_FDCWD;
char markedName[kMarkedNameBytes + 1];

void removeMarked() {
    if (marked) ::unlinkat(markedDirectory, markedName, 0);
}

extern "C" void removeMarkedAndDie(int signal) {
    removeMarked();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered once the handler returns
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
    marked = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const auto native = nativePath(name);
    if (!native || native->size() > kMarkedNameBytes) return;  // the system could not open it either
    std::memcpy(markedName, native->c_str(), native->size() + 1);
    markedDirectory = directory;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    marked = 1;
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

void clearFileInProgress() {
    marked = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void interruptPoint() {}

void installOutOfMemoryHandler(std::u16string_view programPath) {
    const std::size_t slash = programPath.rfind(u'/');
    const auto name = nativePath(programPath.substr(slash == std::u16string_view::npos ? 0 : slash + 1));
    std::snprintf(outOfMemoryLine, sizeof outOfMemoryLine, "%.200s: out of memory\n",
                  name ? name->c_str() : "");
    std::set_new_handler(endOutOfMemory);
}

}  // namespace platform
