// vrk diff: entries matched by pair of hashes whatever their order, the
// differences sorted by path, trees read as they would be packed, and the
// exit status of diff.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;

vrk::NameHash dir(std::u16string_view text) { return vrk::directoryHash(text); }
vrk::NameHash file(std::u16string_view text) { return vrk::fileNameHash(text); }

const fixtures::EntrySpec kReadme{dir(u""), file(u"readme.txt"), "hello"};
const fixtures::EntrySpec kLevel{dir(u"/data/maps"), file(u"level1.bin"), "level one"};
const fixtures::EntrySpec kClick{dir(u"/sounds"), file(u"click.wav"), "RIFF"};

class VrkDiff : public ::testing::Test {
protected:
    VrkDiff() {
        ws.write("a.vrk", e2e::packedArchive({kReadme, kLevel, kClick}));
        ws.write("names.txt", "\n/data/maps\nreadme.txt\nlevel1.bin\nclick.wav\n");
    }
    platform::ProcessResult vrk(const Args& args) const {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }
    e2e::Workspace ws;
};

TEST_F(VrkDiff, ArchivesComparedEntryByEntry) {
    std::string big(3 << 20, 'x');
    std::string bigChanged = big;
    bigChanged.back() = 'y';
    struct Case {
        std::string what;
        std::vector<fixtures::EntrySpec> second;
        std::string output;
    };
    const Case cases[] = {
        {"the same entries in another order", {kClick, kReadme, kLevel}, ""},
        {"one changed, one removed, one added",
         {{kReadme.dirHash, kReadme.nameHash, "hello!"}, kClick, {dir(u""), file(u"new.txt"), ""}},
         "+ 0b635a9d\n- data/maps/level1.bin\nM readme.txt\n"},
        {"a pair twice: the later counts",
         {kReadme, kLevel, {kClick.dirHash, kClick.nameHash, "old"}, kClick}, ""},
    };
    for (const Case& c : cases) {
        ws.write("b.vrk", e2e::packedArchive(c.second));
        const auto result = vrk({"diff", "a.vrk", "b.vrk"});
        EXPECT_EQ(result.exitCode, c.output.empty() ? 0 : 1) << c.what << result.standardError;
        EXPECT_EQ(result.standardOutput, c.output) << c.what;
        EXPECT_EQ(result.standardError, "") << c.what;
    }
    // Large entries are compared piece by piece, to the last byte.
    ws.write("big1.vrk", e2e::packedArchive({{1, 2, big}}));
    ws.write("big2.vrk", e2e::packedArchive({{1, 2, bigChanged}}));
    auto result = vrk({"diff", "--no-names", "big1.vrk", "big2.vrk"});
    EXPECT_EQ(result.standardOutput, "M 00000001/00000002\n");
    EXPECT_EQ(result.exitCode, 1);
    result = vrk({"diff", "-q", "big1.vrk", "big2.vrk"});
    EXPECT_EQ(result.standardOutput, "big1.vrk and big2.vrk differ\n");
    EXPECT_EQ(result.exitCode, 1);
    result = vrk({"diff", "-q", "big1.vrk", "big1.vrk"});
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(VrkDiff, AnArchiveAgainstItsEditedTree) {
    ASSERT_EQ(vrk({"extract", "a.vrk"}).exitCode, 0);
    auto result = vrk({"diff", "a.vrk", "a.vrk.out"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");

    ws.write("a.vrk.out/readme.txt", "edited");
    ws.write("a.vrk.out/data/maps/level2.bin", "new");
    ASSERT_TRUE(std::filesystem::remove(ws.path("a.vrk.out/3a0caeb0/click.wav")));
    result = vrk({"diff", "a.vrk", "a.vrk.out"});
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_EQ(result.standardOutput,
              "- 3a0caeb0/click.wav\n+ data/maps/level2.bin\nM readme.txt\n");
    // Either way round.
    result = vrk({"diff", "a.vrk.out", "a.vrk"});
    EXPECT_EQ(result.standardOutput,
              "+ 3a0caeb0/click.wav\n- data/maps/level2.bin\nM readme.txt\n");
#ifndef _WIN32
    // A link to nothing is no file, as create and update see the tree.
    std::filesystem::create_symlink("gone", ws.path("a.vrk.out/dangling"));
    result = vrk({"diff", "a.vrk", "a.vrk.out"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "- 3a0caeb0/click.wav\n+ data/maps/level2.bin\nM readme.txt\n");
    EXPECT_EQ(result.standardError.rfind("vrk: a.vrk.out/dangling: a link to nothing", 0), 0u)
        << result.standardError;
#endif
}

TEST_F(VrkDiff, TroubleIsExitStatusTwo) {
    ws.write("short.vrk", std::string("\0\0", 2));
    ws.write("cut.vrk", e2e::packedArchive({kReadme}).substr(0, 22));
    struct Case {
        Args args;
        std::string error;
    };
    const Case cases[] = {
        {{"diff", "a.vrk", "missing.vrk"}, "vrk: missing.vrk: "},
        {{"diff", "short.vrk", "a.vrk"}, "vrk: short.vrk: damaged: "},
        {{"diff", "a.vrk", "cut.vrk"}, "vrk: entry 0 (readme.txt) of cut.vrk: data at offset 20"},
        {{"diff", "a.vrk", "missing-dir/"}, "vrk: missing-dir/: "},
        {{"diff", "a.vrk"}, "vrk: "},
    };
    for (const Case& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.error;
        EXPECT_EQ(result.standardOutput, "") << c.error;
        EXPECT_EQ(result.standardError.rfind(c.error, 0), 0u) << result.standardError;
    }
}

}  // namespace
