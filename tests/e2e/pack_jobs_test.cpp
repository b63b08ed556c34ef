// create, update and rm with one thread and with several: every byte of
// the archive and the name list, standard output, standard error and the
// exit status must be the same, on trees with the shapes that are hard for
// workers (files of 0 bytes and over the copy buffer, many small ones,
// failures part way, warnings).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;

// Everything a run leaves: what it printed, and the files it may write.
struct RunOutcome {
    int exitCode = 0;
    std::string standardOutput, standardError, archive, names;
};

std::string sized(std::size_t size, char seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(seed + i % 253);
    return data;
}

// A tree of many small files, some empty, two over the 1 MiB buffer.
void writeTree(const e2e::Workspace& ws, const std::string& root) {
    for (int i = 0; i < 120; ++i)
        ws.write(root + "/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin",
                 sized(static_cast<std::size_t>(i * 37 % 3000), static_cast<char>(i)));
    ws.write(root + "/empty", "");
    ws.write(root + "/big/one.bin", sized((1 << 20) + 3, 'x'));
    ws.write(root + "/big/two.bin", sized(3 << 20, 'y'));
}

struct Shape {
    const char* what;
    std::function<void(const e2e::Workspace&)> prepare;  // makes tree/ and maybe game.vrk
    Args args;
    int exitCode = 0;
};

RunOutcome runWith(const Shape& shape, const std::string& jobs) {
    e2e::Workspace ws;
    shape.prepare(ws);
    Args args = shape.args;
    args.insert(args.begin() + 1, {"-j", jobs});
    const auto result = ws.run(e2e::vrkPath(), "bin/vrk", args);
    return {result.exitCode, result.standardOutput, result.standardError,
            ws.exists("game.vrk") ? ws.read("game.vrk") : "",
            ws.exists("names.txt") ? ws.read("names.txt") : ""};
}

TEST(PackJobs, EveryThreadCountWritesTheSame) {
    const auto packed = [](const e2e::Workspace& ws) {
        writeTree(ws, "tree");
        ASSERT_EQ(ws.run(e2e::vrkPath(), "bin/vrk", {"create", "-j", "1", "game.vrk", "tree"}).exitCode, 0);
    };
    const Shape shapes[] = {
        {"create", [](const e2e::Workspace& ws) { writeTree(ws, "tree"); },
         {"create", "-v", "game.vrk", "tree"}},
#ifndef _WIN32
        {"create, a file that holds more than its size",
         [](const e2e::Workspace& ws) {
             writeTree(ws, "tree");
             std::filesystem::create_symlink("/proc/self/status", ws.path("tree/d2/status"));
         },
         {"create", "-v", "game.vrk", "tree"},
         1},
        {"create, links to nothing skipped",
         [](const e2e::Workspace& ws) {
             writeTree(ws, "tree");
             std::filesystem::create_symlink("gone", ws.path("tree/d1/dangling"));
         },
         {"create", "-v", "game.vrk", "tree"}},
#endif
        {"update, replaced, added and unchanged files of every size",
         [&](const e2e::Workspace& ws) {
             packed(ws);
             ws.write("tree/big/one.bin", sized((1 << 20) + 3, 'z'));
             ws.write("tree/d4/f4.bin", "changed");
             ws.write("tree/new/added.bin", sized(5000, 'n'));
         },
         {"update", "-v", "game.vrk", "tree"}},
        {"rm of entries between kept runs",
         packed, {"rm", "-v", "game.vrk", "f1*.bin", "two.bin"}},
    };
    for (const Shape& shape : shapes) {
        const RunOutcome one = runWith(shape, "1");
        const RunOutcome four = runWith(shape, "4");
        EXPECT_EQ(one.exitCode, shape.exitCode) << shape.what << ": " << one.standardError;
        EXPECT_EQ(four.exitCode, shape.exitCode) << shape.what;
        EXPECT_EQ(one.standardOutput, four.standardOutput) << shape.what;
        EXPECT_EQ(one.standardError, four.standardError) << shape.what;
        EXPECT_TRUE(one.archive == four.archive) << shape.what;
        EXPECT_EQ(one.names, four.names) << shape.what;
    }
}

// Small files travel in batches read into one buffer, large ones are
// copied: every byte must land where the table says.
TEST(PackJobs, WhatManyThreadsPackExtractsToTheTree) {
    e2e::Workspace ws;
    writeTree(ws, "tree");
    for (int i = 0; i < 40; ++i)  // batches of 256 KiB, written as they were read
        ws.write("tree/mid/m" + std::to_string(i) + ".bin",
                 sized(static_cast<std::size_t>(20000 + i * 997), static_cast<char>(i)));
    ASSERT_EQ(ws.run(e2e::vrkPath(), "bin/vrk", {"create", "-j", "4", "game.vrk", "tree"}).exitCode, 0);
    ASSERT_EQ(ws.run(e2e::vrkPath(), "bin/vrk", {"extract", "-j", "1", "game.vrk", "-C", "out"}).exitCode,
              0);
    const auto files = ws.files("tree");
    ASSERT_EQ(ws.files("out"), files);
    for (const std::string& file : files)
        EXPECT_TRUE(ws.read("out/" + file) == ws.read("tree/" + file)) << file;
}

}  // namespace
