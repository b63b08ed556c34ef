// vrk check: each finding on an archive that shows it, and none on the
// archives the packers write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;

platform::ProcessResult vrk(const e2e::Workspace& ws, const Args& args) {
    return ws.run(e2e::vrkPath(), "bin/vrk", args);
}

// Two writers pack the same tree: the packer, whose result is read from "new archive.vrk", and vrk
// create. The two empty files matter: they are entries with no data, and they must count among the
// 4 without being reported as overlaps or gaps.
TEST(VrkCheck, ArchivesThePackersWriteHaveNoFinding) {
    e2e::Workspace ws;
    ws.write("archive.vrk.out/a.txt", "abc");
    ws.write("archive.vrk.out/empty", "");
    ws.write("archive.vrk.out/sub/B.BIN", std::string(5000, 'b'));
    ws.write("archive.vrk.out/sub/also-empty", "");
    // Both archives must exist before the loop, so a failed writer ends the test here instead of
    // showing up as a puzzling check result.
    ASSERT_EQ(ws.run(e2e::packerPath(), "bin/vrkpack").exitCode, 0);
    ASSERT_EQ(vrk(ws, {"create", "created.vrk", "archive.vrk.out"}).exitCode, 0);
    for (const char* archive : {"new archive.vrk", "created.vrk"}) {
        const auto result = vrk(ws, {"check", archive});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.standardOutput, "4 entries, 0 errors, 0 warnings\n") << archive;
    }
}

TEST(VrkCheck, EachFindingOnAnArchiveThatShowsIt) {
    e2e::Workspace ws;
    struct Case {
        const char* what;
        std::string archive;
        int exitCode;
        std::string firstLine;
        std::string summary;
    };
    // Two entries: the table ends at byte 36.
    const Case cases[] = {
        {"table past the end", e2e::twoEntryArchive().substr(0, 30), 1,
         "table: error: the table of 2 entries ends at byte 36, past the end of the file (30 "
         "bytes); nothing else can be checked",
         "2 entries, 1 errors, 0 warnings"},
        {"data past the end", e2e::rawArchive(2, {{36, 3, 1, 2}, {39, 9, 1, 3}}, "abcde"), 1,
         "entry 1: error: data at offset 39, 9 bytes, run past the end of the file (41 bytes)",
         "2 entries, 1 errors, 0 warnings"},
        {"data over the table", e2e::rawArchive(2, {{20, 3, 1, 2}, {36, 5, 1, 3}}, "abcde"), 0,
         "entry 0: warning: data at offset 20, 3 bytes, overlap the entry table, which ends at "
         "byte 36",
         "2 entries, 0 errors, 1 warnings"},
        {"overlapping data", e2e::rawArchive(2, {{36, 4, 1, 2}, {38, 3, 1, 3}}, "abcde"), 0,
         "entry 1: warning: data at offset 38, 3 bytes, overlap those of entry 0 (offset 36, 4 "
         "bytes)",
         "2 entries, 0 errors, 1 warnings"},
        {"the same hashes", e2e::packedArchive({{7, 9, "first"}, {7, 9, "second"}}), 0,
         "entry 1: warning: the same hashes as entry 0 (00000007 00000009); extraction keeps "
         "only the later",
         "2 entries, 0 errors, 1 warnings"},
        {"uncovered bytes", e2e::rawArchive(2, {{36, 1, 1, 2}, {40, 1, 1, 3}}, "abcde"), 0,
         "bytes 37 to 39: warning: 3 bytes that no entry covers",
         "2 entries, 0 errors, 1 warnings"},
    };
    // The whole output is compared, so a second finding on the same archive would fail the case
    // too. Errors give exit status 1; warnings alone leave it 0.
    for (const auto& c : cases) {
        ws.write("x.vrk", c.archive);
        const auto result = vrk(ws, {"check", "x.vrk"});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(result.standardError, "") << c.what;
        EXPECT_EQ(result.standardOutput, c.firstLine + "\n" + c.summary + "\n") << c.what;
    }
}

// The reason after the file name is left unchecked; only the prefix and the single newline are
// fixed. With no report, standard output lacks even the summary line.
TEST(VrkCheck, AnArchiveThatCannotBeOpenedIsAnErrorWithoutAReport) {
    e2e::Workspace ws;
    const auto result = vrk(ws, {"check", "missing.vrk"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError.rfind("vrk: missing.vrk: ", 0), 0u);
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
}

}  // namespace
