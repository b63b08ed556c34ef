// Unpack, edit nothing, pack again: every entry keeps its hashes and bytes,
// with and without a name list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using e2e::ArchiveEntry;
using e2e::Workspace;

std::vector<ArchiveEntry> sorted(std::vector<ArchiveEntry> entries) {
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A tree with nested directories, names outside ASCII (one outside the
// BMP), names that look like hex names at the levels where they count and
// where they don't, empty files and files up to a few hundred KiB.
struct GeneratedTree {
    std::vector<std::string> directories;  // relative, "" for the root
    std::vector<std::string> fileNames;
    std::vector<std::pair<std::string, std::string>> files;  // path, contents
};

GeneratedTree generateTree() {
    GeneratedTree tree;
    tree.directories = {"",          "docs",        "docs/img",       "Gr\xC3\xB6\xC3\x9F" "e",
                        "0000abcd",  "docs/0a1b2c3d", "\xE6\x97\xA5\xE6\x9C\xAC/deep/er",
                        "x/y/z/w"};
    tree.fileNames = {"readme.txt", "DATA.BIN", "\xC3\xA4rger.txt", "1a2b3c4d",
                      "00000000",   "emoji\xF0\x9F\x98\x80", ".hidden", "n o t e s"};
    std::mt19937 random(20261213);
    for (const auto& directory : tree.directories) {
        for (const auto& name : tree.fileNames) {
            if (random() % 3 == 0) continue;
            const std::size_t size = random() % 5 == 0 ? 0 : random() % (300 * 1024);
            std::string contents(size, '\0');
            for (char& byte : contents) byte = static_cast<char>(random());
            tree.files.emplace_back(directory.empty() ? name : directory + "/" + name, contents);
        }
    }
    return tree;
}

class RoundTrip : public ::testing::Test {
protected:
    RoundTrip() {
        for (const auto& [path, contents] : tree.files) ws.write("archive.vrk.out/" + path, contents);
    }

    std::string packTree() {
        const auto result = ws.run(e2e::packerPath(), "bin/vrkpack");
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "file created\n");
        return ws.read("new archive.vrk");
    }

    // Unpacks what was packed into a fresh tree and packs that again.
    std::string unpackAndRepack(const std::string& archive) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        ws.write("archive.vrk", archive);
        const auto result = ws.run(e2e::unpackerPath(), "bin/vrkunpack");
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(result.standardError, "");
        return packTree();
    }

    GeneratedTree tree = generateTree();
    Workspace ws;
};

TEST_F(RoundTrip, WithoutANameListHexNamesCarryTheHashes) {
    const std::string first = packTree();
    EXPECT_EQ(packTree(), first) << "packing the same tree twice differs";
    ASSERT_EQ(e2e::entriesOf(first).size(), tree.files.size());
    const std::string second = unpackAndRepack(first);
    // Every directory came back as one hex-named level, every file as a hex name.
    for (const auto& path : ws.files()) {
        ASSERT_EQ(path.size(), 17u) << path;
        EXPECT_EQ(path[8], '/');
    }
    EXPECT_EQ(sorted(e2e::entriesOf(second)), sorted(e2e::entriesOf(first)));
}

#ifndef _WIN32
// The list here is UTF-8; on Windows it is read in the OEM code page, which
// cannot hold most of these names (tests/e2e/windows_test.cpp has its own).
TEST_F(RoundTrip, WithANameListTheTreeIsReadable) {
    std::string list;
    for (const auto& directory : tree.directories)
        list += (directory.empty() ? "" : "/" + directory) + "\r\n";
    for (const auto& name : tree.fileNames) list += name + "\n";
    ws.write("bin/names.txt", list);

    const std::string first = packTree();
    const std::string second = unpackAndRepack(first);
    EXPECT_EQ(sorted(e2e::entriesOf(second)), sorted(e2e::entriesOf(first)));
    // Hex-looking names stand for their values, so those entries come back
    // under the same hex-looking names; all the others by name.
    std::vector<std::string> expected;
    for (const auto& [path, contents] : tree.files) expected.push_back(path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ws.files(), expected);
    for (const auto& [path, contents] : tree.files)
        EXPECT_EQ(ws.read("archive.vrk.out/" + path), contents) << path;
}
#endif

}  // namespace
