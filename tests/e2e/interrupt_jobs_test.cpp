// An extraction ended part way, by a signal or by running out of memory,
// leaves every file of the tree either absent or whole, whatever the number
// of threads and whenever it lands: on an archive of many small files, where
// threads create new files all the time, and a few above the copy buffer.
// Each run is ended at another moment of a whole run's time, as a terminal
// ends it (SIGINT to its process group) and as a script does (SIGTERM to the
// process alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

#ifndef _WIN32

namespace {

namespace fs = std::filesystem;
using e2e::hex;
using e2e::Workspace;

constexpr int kSmallFiles = 500;
constexpr int kDirectories = 16;
constexpr std::size_t kLargeBytes = (3u << 20) / 2;  // above the 1 MiB copy buffer
constexpr int kMoments = 8;

std::string bytesOf(std::uint32_t seed, std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((seed * 131 + i * 7 + i / 251) & 0xFF);
    return data;
}

// The archive's entries, by the path each is extracted to (hex names: no
// name list), with a large one at the start, in the middle and at the end.
struct Game {
    std::vector<e2e::EntrySpec> entries;
    std::map<std::string, std::string> files;

    void add(vrk::NameHash dir, vrk::NameHash name, std::string data) {
        files[hex(dir) + "/" + hex(name)] = data;
        entries.push_back({dir, name, std::move(data)});
    }
};

Game manySmallFilesAndSomeLarge() {
    Game game;
    for (int k = 0; k < kSmallFiles; ++k) {
        if (k % (kSmallFiles / 2) == 0)
            game.add(0x7000, 0x8000 + static_cast<vrk::NameHash>(k), bytesOf(k, kLargeBytes + k));
        game.add(0x100 + static_cast<vrk::NameHash>(k % kDirectories),
                 0x1000 + static_cast<vrk::NameHash>(k), bytesOf(k, (k * 37) % 1500));
    }
    game.add(0x7000, 0x9000, bytesOf(9, kLargeBytes + 1));
    return game;
}

// What a run must leave: every file there has its entry's bytes. Returns
// the number of whole files, or -1 after reporting a file that is not.
int checkTree(const Workspace& ws, const Game& game, const std::string& run) {
    int whole = 0;
    for (const std::string& file : ws.files("out")) {
        const auto expected = game.files.find(file);
        if (expected == game.files.end()) {
            ADD_FAILURE() << run << ": " << file << " is no entry's file";
            return -1;
        }
        const std::string found = ws.read("out/" + file);
        if (found != expected->second) {
            ADD_FAILURE() << run << ": " << file << " has " << found.size() << " bytes, not its "
                          << expected->second.size();
            return -1;
        }
        ++whole;
    }
    return whole;
}

// The programs that extract with several threads, and their arguments.
struct Extractor {
    const char* name;
    std::vector<std::string> args;  // run from the workspace as bin/vrk
};

const Extractor kExtractors[] = {
    {"vrk extract -j 1", {"bin/vrk", "extract", "-j", "1", "game.vrk", "-C", "out"}},
    {"vrk extract -j 4", {"bin/vrk", "extract", "-j", "4", "game.vrk", "-C", "out"}},
};

struct Ending {
    const char* name;
    platform::Interruption interruption;
    bool wholeGroup;
};

constexpr Ending kEndings[] = {
    {"SIGINT to the process group", platform::Interruption::Interrupt, true},
    {"SIGTERM to the process", platform::Interruption::Terminate, false},
};

platform::ProcessResult extract(const Workspace& ws, const Extractor& extractor) {
    return platform::runProcess(ws.path("bin/vrk").string(), extractor.args, ws.root().string());
}

void placeGame(const Workspace& ws, const Game& game) {
    ws.write("game.vrk", e2e::packedArchive(game.entries));
    ws.install(e2e::vrkPath(), "bin/vrk");
}

TEST(InterruptedJobs, EveryFileLeftIsWhole) {
    Workspace ws;
    const Game game = manySmallFilesAndSomeLarge();
    placeGame(ws, game);
    for (const Extractor& extractor : kExtractors) {
        // A whole run, timed: the moments spread over it.
        const auto start = std::chrono::steady_clock::now();
        const auto whole = extract(ws, extractor);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(whole.exitCode, 0) << extractor.name << whole.standardError;
        ASSERT_EQ(checkTree(ws, game, extractor.name), static_cast<int>(game.files.size()));
        int cutShort = 0;
        for (const Ending& ending : kEndings) {
            for (int moment = 0; moment < kMoments; ++moment) {
                fs::remove_all(ws.path("out"));
                const double delay = seconds * moment / kMoments;
                const std::string run = std::string(extractor.name) + ", " + ending.name +
                                        " after " + std::to_string(delay) + " s";
                const auto ended = platform::runAndInterrupt(
                    ws.path("bin/vrk").string(), extractor.args, ws.root().string(), delay,
                    ending.interruption, ending.wholeGroup);
                // Killed by the signal, or done before it came.
                if (ended.exitCode != 0) {
                    EXPECT_EQ(ended.signal, platform::signalNumber(ending.interruption))
                        << run << ": exit " << ended.exitCode << " " << ended.standardError;
                    ++cutShort;
                }
                if (checkTree(ws, game, run) < 0) break;
            }
        }
        // Most runs must really have been cut short, or the test shows nothing.
        EXPECT_GE(cutShort, kMoments) << extractor.name;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VRK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VRK_SANITIZED 1
#endif
#endif

// Running out of memory part way, under address-space limits (`ulimit -v`):
// one line, exit status 1, and every file left whole, whichever threads run
// out and when. What a run needs does not grow evenly with the limit (each
// thread that starts takes a stack, then a buffer), so the limits step
// through a range above the least one under which the program starts at
// all, and many runs run out, at different moments.
TEST(InterruptedJobs, RunningOutOfMemoryLeavesOnlyWholeFiles) {
#ifdef VRK_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime takes no address-space limit";
#endif
    Workspace ws;
    const Game game = manySmallFilesAndSomeLarge();
    placeGame(ws, game);
    const auto runUnder = [&](std::uint64_t kibibytes, const std::string& command) {
        fs::remove_all(ws.path("out"));
        return platform::runProcess(
            "/bin/sh", {"sh", "-c", "ulimit -v " + std::to_string(kibibytes) + "; exec " + command},
            ws.root().string());
    };
    // The least limit under which the program starts, to within 256 KiB.
    std::uint64_t fails = 1024, starts = std::uint64_t{1} << 20;
    ASSERT_EQ(runUnder(starts, "bin/vrk --version").exitCode, 0);
    while (starts - fails > 256) {
        const std::uint64_t middle = fails + (starts - fails) / 2;
        (runUnder(middle, "bin/vrk --version").exitCode == 0 ? starts : fails) = middle;
    }
    // Below the first few MiB above that, the program runs out before its
    // threads start.
    constexpr std::uint64_t kFirstKibibytes = 6 << 10;
    constexpr int kLimits = 24;
    constexpr std::uint64_t kStepKibibytes = 1536;
    int ranOut = 0, partway = 0;
    for (int step = 0; step < kLimits; ++step) {
        const std::uint64_t limit = starts + kFirstKibibytes + step * kStepKibibytes;
        const std::string run = "limit " + std::to_string(limit) + " KiB";
        const auto ended = runUnder(limit, "bin/vrk extract -j 4 game.vrk -C out");
        const int whole = checkTree(ws, game, run);
        if (ended.exitCode == 0) {
            EXPECT_EQ(whole, static_cast<int>(game.files.size())) << run;
            continue;
        }
        ++ranOut;
        EXPECT_EQ(ended.exitCode, 1) << run;
        EXPECT_EQ(ended.standardError, "vrk: out of memory\n") << run;
        if (whole > 0) ++partway;
    }
    EXPECT_GT(ranOut, 0) << "no run ran out of memory";
    std::printf("%d of %d runs ran out of memory, %d of them with files written\n", ranOut,
                kLimits, partway);
}

}  // namespace

#endif
