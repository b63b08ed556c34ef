// vrk diff: entries matched by pair of hashes whatever their order, the
// differences sorted by path, trees read as they would be packed, and the
// exit status of diff; patterns, a tree extracted in part, trouble found
// whatever else differs, and memory that a table cannot blow up.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/process.h"

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;

vrk::NameHash dir(std::u16string_view text) { return vrk::directoryHash(text); }
vrk::NameHash file(std::u16string_view text) { return vrk::fileNameHash(text); }

const fixtures::EntrySpec kReadme{dir(u""), file(u"readme.txt"), "hello"};
const fixtures::EntrySpec kLevel{dir(u"/data/maps"), file(u"level1.bin"), "level one"};
const fixtures::EntrySpec kClick{dir(u"/sounds"), file(u"click.wav"), "RIFF"};

// A diff run and all it should give.
struct DiffCase {
    Args args;
    std::string output;
    std::string error;
    int exitCode;
};

class VrkDiff : public ::testing::Test {
protected:
    VrkDiff() {
        ws.write("a.vrk", e2e::packedArchive({kReadme, kLevel, kClick}));
        ws.write("names.txt", "\n/data/maps\nreadme.txt\nlevel1.bin\nclick.wav\n");
    }
    platform::ProcessResult vrk(const Args& args) const {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }
    void expectDiffs(std::span<const DiffCase> cases) const {
        for (const DiffCase& c : cases) {
            std::string shown;
            for (const auto& arg : c.args) shown += " " + arg;
            const auto result = vrk(c.args);
            EXPECT_EQ(result.standardOutput, c.output) << shown;
            EXPECT_EQ(result.standardError, c.error) << shown;
            EXPECT_EQ(result.exitCode, c.exitCode) << shown;
        }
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

TEST_F(VrkDiff, PatternsAndATreeExtractedInPart) {
    ASSERT_EQ(vrk({"extract", "a.vrk", "data/maps"}).exitCode, 0);
    const std::string lacks = "vrk: a.vrk.out lacks 2 of the 3 entries of a.vrk";
    const DiffCase extracted[] = {
        // The tree lacks most entries: the last line says so.
        {{"diff", "a.vrk", "a.vrk.out"},
         "- 3a0caeb0/click.wav\n- readme.txt\n",
         lacks + " (the - lines); --present-only leaves them out\n", 1},
        {{"diff", "a.vrk.out", "a.vrk"},
         "+ 3a0caeb0/click.wav\n+ readme.txt\n",
         lacks + " (the + lines); --present-only leaves them out\n", 1},
        {{"diff", "--present-only", "a.vrk", "a.vrk.out"}, "", "", 0},
        {{"diff", "a.vrk.out", "a.vrk", "--present-only"}, "", "", 0},
        // Patterns choose what is compared, on either side.
        {{"diff", "a.vrk", "a.vrk.out", "data"}, "", "", 0},
        {{"diff", "a.vrk", "a.vrk.out", "maps"}, "", "", 0},
        {{"diff", "a.vrk", "a.vrk.out", "*.txt", "*.wav"},
         "- 3a0caeb0/click.wav\n- readme.txt\n",
         "vrk: a.vrk.out lacks 2 of the 2 entries of a.vrk (the - lines); --present-only leaves "
         "them out\n",
         1},
        {{"diff", "-q", "a.vrk", "a.vrk.out", "*.txt"}, "a.vrk and a.vrk.out differ\n", "", 1},
        // A pattern that selects nothing on either side is trouble.
        {{"diff", "a.vrk", "a.vrk.out", "data", "levl1.bin"},
         "",
         "vrk: levl1.bin: no entry matches; did you mean data/maps/level1.bin?\n", 2},
        {{"diff", "--present-only", "a.vrk", "a.vrk"},
         "",
         "vrk: --present-only leaves out what a directory tree lacks, and neither a.vrk nor a.vrk "
         "is one\n",
         2},
    };
    expectDiffs(extracted);

    ws.write("a.vrk.out/data/maps/level1.bin", "edited");
    const DiffCase edited[] = {
        {{"diff", "--present-only", "a.vrk", "a.vrk.out"}, "M data/maps/level1.bin\n", "", 1},
        // Without names the archive's path is hex, which the pattern does not
        // select; the tree's path it does, and that chooses the pair.
        {{"diff", "--no-names", "a.vrk", "a.vrk.out", "data/maps"}, "M data/maps/level1.bin\n", "", 1},
        {{"diff", "--no-names", "a.vrk.out", "a.vrk", "data/maps"}, "M data/maps/level1.bin\n", "", 1},
    };
    expectDiffs(edited);
}

#ifndef _WIN32
platform::ProcessResult shell(const e2e::Workspace& ws, const std::string& script) {
    return platform::runProcess("/bin/sh", {"sh", "-c", script}, ws.root().string());
}

TEST_F(VrkDiff, AFileThatCannotBeReadIsTroubleWithOrWithoutQ) {
    // The first pair in hash order differs in size; a later one, of the
    // same size on both sides, cannot be read: diff -q must not call the
    // sides merely different once it has seen the first difference.
    ASSERT_EQ(vrk({"extract", "a.vrk"}).exitCode, 0);
    ws.write("a.vrk.out/readme.txt", "hello, longer");
    std::filesystem::permissions(ws.path("a.vrk.out/data/maps/level1.bin"), std::filesystem::perms::none);
    std::filesystem::permissions(ws.root(), std::filesystem::perms::all);
    ws.install(e2e::vrkPath(), "bin/vrk");
    // Permissions bind only without privileges: as root, run as nobody.
    const bool root = platform::runProcess("/usr/bin/id", {"id", "-u"}, ".").standardOutput == "0\n";
    const std::string prefix = root ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups " : "exec ";
    for (const std::string options : {"", "-q "}) {
        const auto result = shell(ws, prefix + "bin/vrk diff " + options + "a.vrk a.vrk.out");
        EXPECT_EQ(result.exitCode, 2) << options << result.standardError;
        EXPECT_EQ(result.standardOutput, "") << options;
        EXPECT_EQ(result.standardError.rfind("vrk: a.vrk.out/data/maps/level1.bin: can't read: ", 0), 0u)
            << options << result.standardError;
    }
}
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
TEST(VrkDiffMemory, StaysWithinAFewWordsPerTableEntry) {
    // diff holds about 48 bytes per table entry at most, whatever the
    // table: a sparse table of one pair over and over, or of a distinct
    // pair each, is compared under an address-space limit of that much per
    // entry of both sides, plus what the program needs with no table (not
    // under AddressSanitizer, whose shadow memory takes no such limit).
    // Under a limit too small for the table it fails with one line. Only
    // the end of the output is kept.
    constexpr std::uint64_t kBytesPerEntry = 48;
    constexpr std::uint64_t kProgramBytes = 16 << 20;
    constexpr std::uint32_t kSame = 1u << 20, kDistinct = 1u << 19;
    e2e::Workspace ws;
    ws.install(e2e::vrkPath(), "bin/vrk");
    ws.write("same.vrk", e2e::rawArchive(kSame, {}, ""));
    std::filesystem::resize_file(ws.path("same.vrk"), 4 + 16ull * kSame);  // sparse: all zeros
    ws.write("one.vrk", e2e::rawArchive(1, {{20, 1, 0, 0}}, "x"));
    std::vector<vrk::EntryFields> table(kDistinct);
    for (std::uint32_t i = 0; i < kDistinct; ++i)
        table[i] = {4 + 16 * kDistinct, 0, 0x10000000 + (i >> 10), i};
    ws.write("distinct.vrk", e2e::rawArchive(kDistinct, table, ""));
    ws.write("empty.vrk", std::string(4, '\0'));
    struct Case {
        std::string sides;
        std::uint64_t entries;  // of both sides
        std::uint64_t bytesPerEntry;
        std::string lastLines;
        std::string error = {};
    };
    const Case cases[] = {
        {"same.vrk one.vrk", kSame + 1, kBytesPerEntry, "M 00000000/00000000\nexit 1\n"},
        {"distinct.vrk empty.vrk", kDistinct, kBytesPerEntry, "- 100001ff/0007ffff\nexit 1\n"},
        {"distinct.vrk distinct.vrk", 2ull * kDistinct, kBytesPerEntry, "exit 0\n"},
        {"same.vrk one.vrk", kSame + 1, 4, "exit 1\n", "vrk: out of memory\n"},
    };
    for (const Case& c : cases) {
        const std::uint64_t limitKiB = (kProgramBytes + c.bytesPerEntry * c.entries) / 1024;
        const auto result = shell(ws, "ulimit -v " + std::to_string(limitKiB) +
                                          "; { bin/vrk diff --no-names " + c.sides +
                                          "; echo \"exit $?\"; } | tail -n 2");
        EXPECT_EQ(result.standardOutput, c.lastLines) << c.sides << " " << limitKiB << " KiB";
        EXPECT_EQ(result.standardError, c.error) << c.sides << " " << limitKiB << " KiB";
    }
}
#endif

}  // namespace
