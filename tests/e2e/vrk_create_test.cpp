// vrk create: the bytes vrkpack writes, a round trip through list and
// extract, and the trees it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;
using Files = std::vector<std::string>;

class VrkCreate : public ::testing::Test {
protected:
    VrkCreate() {
        // Readable names, a hex-named directory below the root and hex-named
        // files (both spell their hashes), a deeper hex-looking directory
        // (hashed as text), an empty file.
        for (const auto& [path, data] : std::vector<std::pair<std::string, std::string>>{
                 {"readme.txt", "hello"},
                 {"data/maps/level1.bin", std::string("\0\1\2\r\n", 5)},
                 {"0000abcd/1a2b3c4d", "spelled"},
                 {"data/0a1b2c3d/f00dface", "deep"},
                 {"empty", ""},
             })
            ws.write("tree/" + path, data);
    }
    platform::ProcessResult vrk(const Args& args) { return ws.run(e2e::vrkPath(), "bin/vrk", args); }
    void expectQuietSuccess(const platform::ProcessResult& result) {
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
    }
    e2e::Workspace ws;
};

TEST_F(VrkCreate, WritesTheBytesVrkpackWrites) {
    expectQuietSuccess(vrk({"create", "out.vrk", "tree"}));
    std::filesystem::rename(ws.path("tree"), ws.path("archive.vrk.out"));
    const auto packed = ws.run(e2e::packerPath(), "bin/vrkpack");
    EXPECT_EQ(packed.exitCode, 0);
    EXPECT_EQ(ws.read("out.vrk"), ws.read("new archive.vrk"));
    EXPECT_EQ(e2e::entriesOf(ws.read("out.vrk")).size(), 5u);
}

TEST_F(VrkCreate, ListAndExtractGiveTheTreeBack) {
    expectQuietSuccess(vrk({"create", "a.vrk", "tree/"}));  // a trailing separator changes nothing
    // Without names, every path is a hex path: list shows exactly what
    // extract writes.
    const auto listed = vrk({"list", "a.vrk"});
    EXPECT_EQ(listed.exitCode, 0);
    expectQuietSuccess(vrk({"extract", "a.vrk", "-C", "hex"}));
    Files paths;
    for (std::size_t start = 0; start < listed.standardOutput.size();) {
        const std::size_t end = listed.standardOutput.find('\n', start);
        paths.push_back(listed.standardOutput.substr(start, end - start));
        start = end + 1;
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(ws.files("hex"), paths);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "0000abcd/1a2b3c4d"), paths.end());
    // Packed again, the hex tree gives the same entries.
    expectQuietSuccess(vrk({"create", "b.vrk", "hex"}));
    auto first = e2e::entriesOf(ws.read("a.vrk")), second = e2e::entriesOf(ws.read("b.vrk"));
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
    // With names, the readable tree comes back byte for byte.
    ws.write("names.txt", "\n/data/maps\nreadme.txt\nlevel1.bin\n/data/0a1b2c3d\nempty\n");
    expectQuietSuccess(vrk({"extract", "a.vrk", "-C", "named"}));
    EXPECT_EQ(ws.files("named"), ws.files("tree"));
    for (const auto& file : ws.files("tree")) EXPECT_EQ(ws.read("named/" + file), ws.read("tree/" + file));
}

TEST_F(VrkCreate, VerboseNamesEachFileOnStandardOutput) {
    const auto result = vrk({"create", "-v", "a.vrk", "tree"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    // In the walk's order, which is the listing order of the platform
    // (sorted on POSIX, P5).
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < result.standardOutput.size();) {
        const std::size_t end = result.standardOutput.find('\n', start);
        lines.push_back(result.standardOutput.substr(start, end - start));
        start = end + 1;
    }
#ifdef _WIN32
    std::sort(lines.begin(), lines.end());
#endif
    EXPECT_EQ(lines, (Files{"tree/0000abcd/1a2b3c4d", "tree/data/0a1b2c3d/f00dface",
                            "tree/data/maps/level1.bin", "tree/empty", "tree/readme.txt"}));
}

TEST_F(VrkCreate, AnArchiveInsideTheTreeIsRefusedAndNothingIsWritten) {
    ws.write("tree/data/old.vrk", "old");
    struct Case {
        std::string archive, directory;
    };
    const Case cases[] = {
        {"tree/new.vrk", "tree"},
        {"tree/data/old.vrk", "tree"},
        {"tree/data/maps/new.vrk", "tree/"},
        {"tree/data/x.vrk", "tree/data/../data"},
    };
    const Files before = ws.files("tree");
    for (const auto& c : cases) {
        const auto result = vrk({"create", c.archive, c.directory});
        EXPECT_EQ(result.exitCode, 1) << c.archive;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_NE(result.standardError.find(" lies inside "), std::string::npos) << result.standardError;
        EXPECT_EQ(ws.files("tree"), before) << c.archive;
    }
    EXPECT_EQ(ws.read("tree/data/old.vrk"), "old");
    // Beside the tree it is fine.
    expectQuietSuccess(vrk({"create", "tree.vrk", "tree"}));
}

TEST_F(VrkCreate, TreesWithNothingToPack) {
    ws.write("a-file", "x");
    std::filesystem::create_directories(ws.path("hollow/empty/dirs"));
    struct Case {
        std::string directory;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"missing", 1, "vrk: missing: can't read: "},
        {"a-file", 1, "vrk: a-file: can't read: "},
        {"hollow", 0, "vrk: hollow holds no files; no archive written\n"},
    };
    for (const auto& c : cases) {
        const auto result = vrk({"create", "x.vrk", c.directory});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.directory;
        EXPECT_EQ(result.standardError.rfind(c.message, 0), 0u) << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
        EXPECT_FALSE(ws.exists("x.vrk"));
    }
    // An archive beside a directory that does not exist cannot be written.
    const auto nowhere = vrk({"create", "no/such/dir/x.vrk", "tree"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_FALSE(ws.exists("no"));
}

TEST_F(VrkCreate, AnExistingArchiveIsReplacedWhole) {
    ws.write("a.vrk", std::string(100000, 'x'));
    expectQuietSuccess(vrk({"create", "a.vrk", "tree"}));
    EXPECT_EQ(e2e::entriesOf(ws.read("a.vrk")).size(), 5u);
    EXPECT_EQ(ws.files("."), (Files{"a.vrk", e2e::programFile("bin/vrk"), "tree/0000abcd/1a2b3c4d",
                                    "tree/data/0a1b2c3d/f00dface", "tree/data/maps/level1.bin",
                                    "tree/empty", "tree/readme.txt"}));
}

#ifndef _WIN32
// POSIX paths are bytes: one that is not UTF-8 is kept as it is.
TEST_F(VrkCreate, PathsThatAreNotUtf8AreUsedAsTheyAre) {
    const std::string archive = "caf\xE9.vrk", tree = "tr\xE9" "e";
    std::filesystem::rename(ws.path("tree"), ws.path(tree));
    expectQuietSuccess(vrk({"create", archive, tree}));
    EXPECT_EQ(e2e::entriesOf(ws.read(archive)).size(), 5u);
    expectQuietSuccess(vrk({"extract", archive}));
    EXPECT_TRUE(ws.exists(archive + ".out"));
}
#endif

}  // namespace
