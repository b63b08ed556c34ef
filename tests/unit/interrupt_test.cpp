// What a signal does to a program writing a file: the file in progress is
// removed and the program dies of the signal; a file-size limit is a failed
// write. Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "tests/e2e/workspace.h"
#include "unpack/output_tree.h"

namespace {

using e2e::widePath;
using e2e::Workspace;
using platform::Interruption;

// The signals that the first three tests go through one by one, a fresh workspace and child for
// each.
constexpr Interruption kInterruptions[] = {Interruption::Interrupt, Interruption::Terminate,
                                           Interruption::HangUp, Interruption::ClosedPipe};

// Writes 4096 bytes and leaves the file open, so the caller decides whether it is finished or
// stays in progress. The result is 0 on success and 20 otherwise; callers test it against 0 and
// return exit codes of their own.
int writeSome(platform::File file) {
    const std::string bytes(4096, 'x');
    return platform::writeAll(file, std::as_bytes(std::span(bytes))) ? 0 : 20;
}

// The child finishes one file, starts a second in the same directory and signals itself. The
// finished file must survive and the partial one must go. Each early return has its own number, so
// a failed setup can be told from the exit code.
TEST(Interruption, RemovesTheEntryBeingWrittenAndDiesOfTheSignal) {
    for (const Interruption interruption : kInterruptions) {
        Workspace ws;
        const auto ended = platform::runInChild([&] {
            platform::installInterruptCleanup();
            unpack::OutputTree tree = unpack::outputTreeAt(widePath(ws.path("out")));
            auto done = unpack::createOutputFile(tree, u"d/done.bin");
            if (!done || writeSome(done.value().file) != 0) return 10;
            if (!unpack::finishOutputFile(tree, done.value(), true)) return 11;
            auto partial = unpack::createOutputFile(tree, u"d/partial.bin");
            if (!partial || writeSome(partial.value().file) != 0) return 12;
            platform::interruptSelf(interruption);
            return 13;  // not reached: the signal ends the process
        });
        // A child that died of a signal has no exit status; -1 stands for that, and the signal
        // field says which one it was.
        EXPECT_EQ(ended.exitCode, -1);
        EXPECT_EQ(ended.signal, platform::signalNumber(interruption));
        EXPECT_EQ(ws.files("out"), (std::vector<std::string>{"d/done.bin"}));
    }
}

TEST(Interruption, RemovesTheArchiveBeingWritten) {
    for (const Interruption interruption : kInterruptions) {
        Workspace ws;
        // The path is worked out before the child runs, so parent and child speak of the same
        // file.
        const std::u16string temporary = widePath(ws.path("new.vrk.tmp-1"));
        const auto ended = platform::runInChild([&] {
            platform::installInterruptCleanup();
            // Marked before it is created, so there is no moment when the file exists and an
            // interruption would leave it behind.
            platform::markFileInProgress(temporary, platform::File{});
            auto file = platform::createNew(temporary);
            if (!file || writeSome(file.value()) != 0) return 10;
            platform::interruptSelf(interruption);
            return 11;
        });
        EXPECT_EQ(ended.signal, platform::signalNumber(interruption));
        EXPECT_FALSE(ws.exists("new.vrk.tmp-1"));
    }
}

// Files in progress are tracked for each thread, and one signal has to remove them all. Six
// threads each complete a file and then hold a second one open while the main thread interrupts
// the process.
TEST(Interruption, RemovesTheFileOfEveryThreadWritingOne) {
    for (const Interruption interruption : kInterruptions) {
        Workspace ws;
        constexpr int kThreads = 6;
        const auto ended = platform::runInChild([&] {
            platform::installInterruptCleanup();
            // Counts the threads whose partial file is on disk. The main thread waits for all of
            // them, or the signal could come before some files exist.
            std::atomic<int> writing{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    // Each thread finishes one file and leaves a second in progress.
                    for (const std::string kind : {"done", "partial"}) {
                        const std::u16string path = widePath(ws.path(kind + std::to_string(t)));
                        platform::markFileInProgress(path, platform::File{});
                        auto file = platform::createNew(path);
                        // A thread has no way to return an exit code from the child, so a failure
                        // aborts. The child then dies of a different signal, which the check on
                        // the signal catches.
                        if (!file || writeSome(file.value()) != 0) std::abort();
                        // Leaves the loop with the file still open and marked, which is the state
                        // the signal must find.
                        if (kind == "partial") break;
                        if (!platform::closeFile(file.value())) std::abort();
                        // Cleared only after the close succeeded; from here the finished file must
                        // no longer be removed.
                        platform::clearFileInProgress();
                    }
                    ++writing;
                    // Keeps the thread alive with its file in progress until the signal ends the
                    // process.
                    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                });
            }
            while (writing < kThreads) std::this_thread::yield();
            platform::interruptSelf(interruption);
            return 13;  // not reached: the signal ends the process
        });
        EXPECT_EQ(ended.signal, platform::signalNumber(interruption));
        // Only the finished files may remain, done0 to done5; a leftover partial file would make
        // the lists differ.
        std::vector<std::string> expected;
        for (int t = 0; t < kThreads; ++t) expected.push_back("done" + std::to_string(t));
        EXPECT_EQ(ws.files("."), expected);
    }
}

// Once the mark is cleared, a later signal still kills the process but must leave the finished
// file whole, as its content shows.
TEST(Interruption, NothingIsRemovedOnceTheFileIsDone) {
    Workspace ws;
    const std::u16string path = widePath(ws.path("kept"));
    const auto ended = platform::runInChild([&] {
        platform::installInterruptCleanup();
        platform::markFileInProgress(path, platform::File{});
        auto file = platform::createNew(path);
        if (!file || writeSome(file.value()) != 0 || !platform::closeFile(file.value())) return 10;
        platform::clearFileInProgress();
        platform::interruptSelf(Interruption::Terminate);
        return 11;
    });
    EXPECT_EQ(ended.signal, platform::signalNumber(Interruption::Terminate));
    EXPECT_EQ(ws.read("kept"), std::string(4096, 'x'));
}

// A file marked before it is made: the interruption removes it only once
// this run has created it, never what stood at its name before.
TEST(Interruption, RemovesOnlyAFileTheRunCreated) {
    // Both runs start with an older file.bin in place and mark that name. In the first the signal
    // comes before anything is created and the old file must stay; in the second the child has
    // replaced it, and the new file must go.
    for (const bool created : {false, true}) {
        Workspace ws;
        ws.write("out/d/file.bin", "kept");
        const auto ended = platform::runInChild([&] {
            platform::installInterruptCleanup();
            unpack::OutputTree tree = unpack::outputTreeAt(widePath(ws.path("out")));
            if (!unpack::enterDirectoryOf(tree, u"d/file.bin")) return 10;
            const platform::Directory& directory = unpack::currentOutputDirectory(tree);
            platform::markFileInProgress(directory, u"file.bin", platform::File{});
            if (created) {
                // The old file has to go first so that the child creates one of its own under the
                // marked name.
                if (!platform::removeFileIn(directory, u"file.bin")) return 11;
                auto file = platform::createFileIn(directory, u"file.bin");
                if (!file || writeSome(file.value()) != 0) return 12;
            }
            platform::interruptSelf(Interruption::Interrupt);
            return 13;
        });
        EXPECT_EQ(ended.signal, platform::signalNumber(Interruption::Interrupt)) << created;
        EXPECT_EQ(ws.exists("out/d/file.bin"), !created);
        if (!created) {
            EXPECT_EQ(ws.read("out/d/file.bin"), "kept");
        }
    }
}

// On POSIX systems, writing past the file-size limit raises a signal that kills the process by
// default. Here the write must return an error instead, so that the program can report it.
TEST(Interruption, AFileSizeLimitIsAFailedWriteNotAKill) {
    Workspace ws;
    const std::u16string path = widePath(ws.path("big"));
    const auto ended = platform::runInChild([&] {
        platform::installInterruptCleanup();
        // Set inside the child, so the limit ends with it and does not touch the test program. The
        // 8192 bytes below run well past 1024.
        platform::limitFileSize(1024);
        auto file = platform::createNew(path);
        if (!file) return 10;
        const std::string bytes(8192, 'x');
        auto written = platform::writeAll(file.value(), std::as_bytes(std::span(bytes)));
        if (written) return 11;
        // The text is the system's message for this error, so another kind of write failure ends
        // with 12 and does not pass.
        return platform::describe(written.error()) == "File too large" ? 0 : 12;
    });
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.exitCode, 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// An allocation that fails where no caller handles it: one line naming the
// program, exit status 1, and the file in progress removed, never an abort.
// (AddressSanitizer's shadow memory takes no address-space limit.)
char* volatile allocated = nullptr;

// The message names the program by the last part of its path, so some/dir/vrk is reported as vrk.
// The child must end by a normal exit with status 1, not by a signal.
TEST(OutOfMemory, IsOneLineAndRemovesTheFileInProgress) {
    Workspace ws;
    const std::u16string path = widePath(ws.path("partial"));
    const auto ended = platform::runInChild([&] {
        platform::installInterruptCleanup();
        platform::installOutOfMemoryHandler(u"some/dir/vrk");
        platform::markFileInProgress(path, platform::File{});
        auto file = platform::createNew(path);
        if (!file || writeSome(file.value()) != 0) return 10;
        // Lowered only after the file is made and written, so the setup has the memory it needs. A
        // request for 2 GiB cannot fit in a 1 GiB address space, whatever the machine has free.
        platform::limitAddressSpace(std::uint64_t{1} << 30);
        std::vector<char> tooMuch(std::size_t{2} << 30);
        allocated = tooMuch.data();  // so that the allocation cannot be left out
        return 11;
    });
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.standardError, "vrk: out of memory\n");
    EXPECT_FALSE(ws.exists("partial"));
}

// Threads that run out of memory at once: one line, every file in progress
// removed, whichever thread comes first.
TEST(OutOfMemory, ThreadsRunningOutTogetherSayItOnce) {
    // How the threads interleave differs from run to run, so the race is tried ten times.
    constexpr int kThreads = 8;
    for (int round = 0; round < 10; ++round) {
        Workspace ws;
        const auto ended = platform::runInChild([&] {
            platform::installInterruptCleanup();
            platform::installOutOfMemoryHandler(u"vrk");
            // Serves as a gate with two steps. Each thread adds one when its file is in progress;
            // at eight the main thread lowers the limit and adds the ninth, which lets them all go
            // on.
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    const std::u16string path = widePath(ws.path("partial" + std::to_string(t)));
                    platform::markFileInProgress(path, platform::File{});
                    auto file = platform::createNew(path);
                    if (!file || writeSome(file.value()) != 0) std::abort();
                    ++ready;
                    // Spins without sleeping so that the threads leave together and their
                    // allocations fail as close in time as possible.
                    while (ready < kThreads + 1) {
                    }
                    std::vector<char> tooMuch(std::size_t{2} << 30);
                    allocated = tooMuch.data();
                });
            }
            while (ready < kThreads) std::this_thread::yield();
            // The limit must be in force before the gate opens, or a thread could get its memory
            // and not fail.
            platform::limitAddressSpace(std::uint64_t{1} << 30);
            ++ready;
            // The threads end only if their allocations succeed, so 11 means that the handler
            // never ended the process.
            for (std::thread& thread : threads) thread.join();
            return 11;
        });
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_EQ(ended.standardError, "vrk: out of memory\n") << "round " << round;
        EXPECT_EQ(ws.files("."), std::vector<std::string>{});
        // One bad round is enough; stopping here keeps the same failure from being reported again.
        if (ended.standardError != "vrk: out of memory\n") break;
    }
}
#endif

}  // namespace
