// Each finding of a check on the smallest table that shows it, and none on
// tables laid out as the packer lays them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/archive_check.h"

namespace {

using Lines = std::vector<std::string>;

// The report's lines, the summary last.
Lines reportLines(const check::CheckReport& report) {
    Lines lines;
    for (const auto& finding : report.findings)
        lines.push_back(check::describeFinding(report, finding));
    lines.push_back(check::summaryLine(report));
    return lines;
}

// Takes the entries by value so that they can be moved into the check, which leaves the caller's
// table as it was.
Lines checked(std::vector<vrk::EntryFields> entries, std::uint64_t fileBytes) {
    auto report = check::checkEntries(std::move(entries), fileBytes);
    EXPECT_TRUE(report.ok());
    // A failed check gives no lines at all. As each expected list ends in a summary, the
    // comparison fails too, rather than passing by chance.
    return report.ok() ? reportLines(report.value()) : Lines{};
}

// Row one, traced: three entries end the table at 4 + 48 = 52. Entry 0 covers 52 to 56; the two
// empty ones cover nothing, so even offset 0xFFFFFFFF is no finding. The file has 57 + 16 = 73
// bytes, which leaves 57 to 72 uncovered.
TEST(CheckEntries, EachFindingOnItsOwnTable) {
    // In the second row, 0xFFFFFFF0 + 0x20 is 0x100000010. Cut to 32 bits it would be 16, which
    // lies inside the 40-byte file, so the sum has to be made in a wider type for the error to
    // appear.
    struct Case {
        const char* what;
        // Each entry is offset, size and the two hashes. Tables with one, two, three and four
        // entries end at 20, 36, 52 and 68, so a first offset at that value leaves no gap and a
        // smaller one overlaps the table.
        std::vector<vrk::EntryFields> entries;  // the table ends at 4 + 16 x count
        // Only a number: no file stands behind it, so rows can use sizes and offsets freely.
        std::uint64_t fileBytes;
        // The wording is compared exactly, including "1 warnings" and "1 entries", so a change to
        // the text of a finding has to be made here too.
        Lines lines;
    };
    // The overlap rows fix which entry is named. With 52 to 56 and twice 54 to 63, entry 2 has the
    // identical entry 1 just before it, which is no finding, so the search must go on to entry 0.
    // With 44 to 45 inside 36 to 55, the entry that starts later is reported, though it comes
    // first in the table.
    const Case cases[] = {
        {"data back to back after the table, an empty entry anywhere, bytes left at the end",
         {{52, 5, 1, 2}, {57, 0, 1, 3}, {0xFFFFFFFF, 0, 1, 4}},
         57 + 16,
         {"bytes 57 to 72: warning: 16 bytes that no entry covers",
          "3 entries, 0 errors, 1 warnings"}},
        {"data past the end, also where offset plus size passes 2^32",
         {{36, 10, 1, 2}, {0xFFFFFFF0, 0x20, 1, 3}},
         40,
         {"entry 0: error: data at offset 36, 10 bytes, run past the end of the file (40 bytes)",
          "entry 1: error: data at offset 4294967280, 32 bytes, run past the end of the file (40 "
          "bytes)",
          "2 entries, 2 errors, 0 warnings"}},
        {"data over the table",
         {{0, 4, 1, 2}, {30, 10, 1, 3}},
         40,
         {"entry 0: warning: data at offset 0, 4 bytes, overlap the entry table, which ends at "
          "byte 36",
          "entry 1: warning: data at offset 30, 10 bytes, overlap the entry table, which ends at "
          "byte 36",
          "2 entries, 0 errors, 2 warnings"}},
        {"overlapping data; identical ranges are no finding",
         {{52, 10, 1, 2}, {52, 10, 1, 3}, {57, 10, 1, 4}},
         67,
         {"entry 2: warning: data at offset 57, 10 bytes, overlap those of entry 0 (offset 52, "
          "10 bytes)",
          "3 entries, 0 errors, 1 warnings"}},
        {"overlap with an earlier range hidden behind one of the same range",
         {{52, 5, 1, 2}, {54, 10, 1, 3}, {54, 10, 1, 4}},
         64,
         {"entry 1: warning: data at offset 54, 10 bytes, overlap those of entry 0 (offset 52, "
          "5 bytes)",
          "entry 2: warning: data at offset 54, 10 bytes, overlap those of entry 0 (offset 52, "
          "5 bytes)",
          "3 entries, 0 errors, 2 warnings"}},
        {"an entry inside another, found whatever the table order",
         {{44, 2, 1, 2}, {36, 20, 1, 3}},
         56,
         {"entry 0: warning: data at offset 44, 2 bytes, overlap those of entry 1 (offset 36, "
          "20 bytes)",
          "2 entries, 0 errors, 1 warnings"}},
        {"the same pair of hashes: each names the one before",
         {{68, 1, 7, 9}, {69, 1, 7, 8}, {70, 1, 7, 9}, {71, 0, 7, 9}},
         71 + 16,
         {"entry 2: warning: the same hashes as entry 0 (00000007 00000009); extraction keeps "
          "only the later",
          "entry 3: warning: the same hashes as entry 2 (00000007 00000009); extraction keeps "
          "only the later",
          "bytes 71 to 86: warning: 16 bytes that no entry covers",
          "4 entries, 0 errors, 3 warnings"}},
        {"uncovered bytes, one finding per range",
         {{40, 2, 1, 2}, {45, 5, 1, 3}},
         60,
         {"bytes 36 to 39: warning: 4 bytes that no entry covers",
          "bytes 42 to 44: warning: 3 bytes that no entry covers",
          "bytes 50 to 59: warning: 10 bytes that no entry covers",
          "2 entries, 0 errors, 3 warnings"}},
        {"an entry past the end still covers the bytes it has",
         {{20, 100, 1, 2}},
         30,
         {"entry 0: error: data at offset 20, 100 bytes, run past the end of the file (30 bytes)",
          "1 entries, 1 errors, 0 warnings"}},
        {"empty archive", {}, 4, {"0 entries, 0 errors, 0 warnings"}},
    };
    for (const auto& c : cases) EXPECT_EQ(checked(c.entries, c.fileBytes), c.lines) << c.what;
}

// Entry 1 shows the order of the warnings: table, other data, hashes; entry 2 shows that running
// past the end comes before the hashes. Entries 0 and 1 share offset 20 but differ in size, so
// they are not identical ranges and do overlap. Entry 3 covers 70 and 71, and entry 2 covers 80 to
// the end at 99, which leaves 68 to 69 and 72 to 79 as gaps.
TEST(CheckEntries, FindingsOfOneEntryComeInTheOrderOfTheKindsAndGapsInOffsetOrder) {
    // The table ends at 68. Entry 2 runs past the end; the gaps lie on
    // either side of entry 3, which is wholly in the file and comes before
    // entry 2 by offset.
    EXPECT_EQ(checked({{20, 10, 7, 9}, {20, 12, 7, 9}, {80, 100, 7, 9}, {70, 2, 1, 2}}, 100),
              (Lines{"entry 0: warning: data at offset 20, 10 bytes, overlap the entry table, "
                     "which ends at byte 68",
                     "entry 1: warning: data at offset 20, 12 bytes, overlap the entry table, "
                     "which ends at byte 68",
                     "entry 1: warning: data at offset 20, 12 bytes, overlap those of entry 0 "
                     "(offset 20, 10 bytes)",
                     "entry 1: warning: the same hashes as entry 0 (00000007 00000009); "
                     "extraction keeps only the later",
                     "entry 2: error: data at offset 80, 100 bytes, run past the end of the file "
                     "(100 bytes)",
                     "entry 2: warning: the same hashes as entry 1 (00000007 00000009); "
                     "extraction keeps only the later",
                     "bytes 68 to 69: warning: 2 bytes that no entry covers",
                     "bytes 72 to 79: warning: 8 bytes that no entry covers",
                     "4 entries, 1 errors, 7 warnings"}));
}

TEST(CheckHeader, ATableThatCannotBeReadIsTheOnlyFinding) {
    using Kind = vrk::ArchiveHeaderProblem::Kind;
    struct Case {
        // The kind, then the file's size, the entry count and the byte where the table ends.
        vrk::ArchiveHeaderProblem problem;
        Lines lines;
    };
    // The ends follow from the counts: 4 + 16 x 3 = 52, past a file of 40 bytes, and 4 + 16 x
    // 4294967295 = 68719476724. In the last row the file is 16 bytes longer than its table, so the
    // finding is about the format's limit and not the file's end. The summary still gives the
    // claimed count, though no entry was checked.
    const Case cases[] = {
        {{Kind::TooShortForCount, 3, 0, 0},
         {"archive: error: 3 bytes long, too short for the 4-byte entry count",
          "0 entries, 1 errors, 0 warnings"}},
        {{Kind::TableRunsPastEnd, 40, 3, 52},
         {"table: error: the table of 3 entries ends at byte 52, past the end of the file (40 "
          "bytes); nothing else can be checked",
          "3 entries, 1 errors, 0 warnings"}},
        {{Kind::TableBeyondFormat, 68719476740, 0xFFFFFFFF, 68719476724},
         {"table: error: the table of 4294967295 entries ends at byte 68719476724, past the "
          "4294967295 bytes the format can address; nothing else can be checked",
          "4294967295 entries, 1 errors, 0 warnings"}},
    };
    for (const auto& c : cases) EXPECT_EQ(reportLines(check::checkHeader(c.problem)), c.lines);
}

}  // namespace
