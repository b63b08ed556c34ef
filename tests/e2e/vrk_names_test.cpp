// vrk names: names found in the archive's own data and in files to scan,
// written as name-list lines for the hashes no list names; the report on
// standard error; --merge, -o and guesses kept apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;
using e2e::linesOf;

// A small game: its readme names two maps, one of them relative to /data
// (found once "data/maps/level1.bin" has named /data/maps), a sound with
// backslashes; the picture is named in UTF-16LE by its own data; the jump
// sound only by the program that would read the archive.
class VrkNames : public ::testing::Test {
protected:
    VrkNames() {
        ws.write("game.vrk",
                 e2e::packedArchive({
                     {dir(u"/data/maps"), file(u"level1.bin"), std::string("\0\1\2level", 8)},
                     {dir(u"/data/maps"), file(u"level2.bin"), ""},
                     {dir(u"/sounds"), file(u"click.wav"), std::string("RIFF\x24\0\0\0WAVEfmt ", 16)},
                     {dir(u""), file(u"readme.txt"),
                      "Maps: \"data/maps/level1.bin\" and 'maps/level2.bin'; "
                      "sound \"sounds\\click.wav\"\n"},
                     {dir(u"/gfx"), file(u"tux.png"),
                      "\x89PNG" + fixtures::utf16le(u"load(\"gfx\\tux.png\")") + std::string(2, '\0')},
                     {dir(u"/sounds"), file(u"jump.wav"), ""},
                 }));
        ws.write("program.bin", std::string("\x7F" "ELF\0\"sounds/jump.wav\"\0", 22));
    }
    static vrk::NameHash dir(std::u16string_view text) { return vrk::directoryHash(text); }
    static vrk::NameHash file(std::u16string_view text) { return vrk::fileNameHash(text); }
    platform::ProcessResult vrk(const Args& args) {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }
    e2e::Workspace ws;
};

TEST_F(VrkNames, FindsNamesInTheArchivesOwnDataAndInFilesToScan) {
    struct Case {
        Args args;
        std::string lines;
        std::string filesNamed;
        std::string entriesNamed;
    };
    const std::string found = "\n/data/maps\n/gfx\n/sounds\nclick.wav\n";
    const Case cases[] = {
        {{"names", "game.vrk"}, found + "level1.bin\nlevel2.bin\ntux.png\n",
         "vrk: files named: 0 of 6 (0.0%) before, 4 (66.7%) after",
         "vrk: entries whose whole path is named: 0 of 6 (0.0%) before, 4 (66.7%) after"},
        {{"names", "game.vrk", "--scan", "program.bin"},
         found + "jump.wav\nlevel1.bin\nlevel2.bin\ntux.png\n",
         "vrk: files named: 0 of 6 (0.0%) before, 5 (83.3%) after",
         "vrk: entries whose whole path is named: 0 of 6 (0.0%) before, 5 (83.3%) after"},
        // A directory: the files below it.
        {{"names", "game.vrk", "--scan", "install"},
         found + "jump.wav\nlevel1.bin\nlevel2.bin\ntux.png\n",
         "vrk: files named: 0 of 6 (0.0%) before, 5 (83.3%) after",
         "vrk: entries whose whole path is named: 0 of 6 (0.0%) before, 5 (83.3%) after"},
    };
    ws.write("install/readme.txt", "nothing here");
    ws.write("install/bin/game", ws.read("program.bin"));
    for (const auto& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, c.lines);
        const auto report = linesOf(result.standardError);
        // Then lines of what was left out, and hints.
        ASSERT_GE(report.size(), 6u) << result.standardError;
        EXPECT_EQ(report[0], "vrk: directories named: 0 of 4 (0.0%) before, 4 (100.0%) after");
        EXPECT_EQ(report[1], c.filesNamed);
        EXPECT_EQ(report[2], c.entriesNamed);
        EXPECT_EQ(report[3].rfind("vrk: new names: ", 0), 0u) << report[3];
        EXPECT_EQ(report[5].rfind("vrk: new names by evidence: ", 0), 0u) << report[5];
        EXPECT_NE(report[4].find(" chance matches expected among the single matches"),
                  std::string::npos)
            << report[4];
    }
}

// The lists read are evidence as well: a line that names no hash of the
// archive may still spell a path that does.
TEST_F(VrkNames, NameListsAreEvidenceToo) {
    ws.write("other.txt", "/sounds\nsounds/jump.wav\n");
    const auto result = vrk({"names", "game.vrk", "--names", "other.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("\njump.wav\n"), std::string::npos)
        << result.standardOutput;
    EXPECT_EQ(result.standardOutput.find("/sounds\n"), std::string::npos);  // listed already
}

#ifndef _WIN32
// Links below a directory to scan are followed, as vrk create follows them;
// one back to a directory above is not entered again, and one to nothing is
// left out with a warning.
TEST_F(VrkNames, ScanningADirectoryFollowsLinksButNotCycles) {
    ws.write("install/readme.txt", "nothing here");
    std::filesystem::create_symlink("../program.bin", ws.path("install/game"));
    std::filesystem::create_directory_symlink("../install", ws.path("install/self"));
    std::filesystem::create_symlink("missing", ws.path("install/dangling"));
    const auto result = vrk({"names", "game.vrk", "--scan", "install"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("\njump.wav\n"), std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardError.find("vrk: install/self: links back to a directory above it"),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("vrk: install/dangling: can't read: "), std::string::npos)
        << result.standardError;
}

// Links that enter the same directories again and again (each level holds
// eight links to the next: 8^9 ways down) end the walk soon with an error,
// as they end vrk create's, and nothing is written.
TEST_F(VrkNames, LinksThatMultiplyADirectoryToScanStopTheWalk) {
    ws.linkLevels("install", 9, 8);
    ws.write("levels/9/readme.txt", "\"sounds/jump.wav\"");
    const auto result = vrk({"names", "game.vrk", "--scan", "install", "-o", "out.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError.rfind("vrk: install/", 0), 0u) << result.standardError;
    EXPECT_NE(result.standardError.find(": more than 65536 directories entered again through "
                                        "other links; links multiply this tree\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_FALSE(ws.exists("out.txt"));
}
#endif

// Names already listed are not repeated; the merged list, read back by
// vrk list, names every hash the report counts as named.
TEST_F(VrkNames, AMergedListNamesWhatTheReportCounts) {
    ws.write("names.txt", "readme.txt\r\n/sounds");  // beside the archive, no line end at its end
    const auto result = vrk({"names", "game.vrk", "--merge", "-o", "merged.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(linesOf(result.standardError)[1],
              "vrk: files named: 1 of 6 (16.7%) before, 5 (83.3%) after");
    EXPECT_EQ(ws.read("merged.txt"),
              "readme.txt\r\n/sounds\n\n/data/maps\n/gfx\nclick.wav\nlevel1.bin\nlevel2.bin\n"
              "tux.png\n");
    const auto listed = vrk({"list", "-l", "--names", "merged.txt", "game.vrk"});
    EXPECT_EQ(listed.standardError, "vrk: named 4 of 4 directories and 5 of 6 file names\n");
}

// level01.map, beside the level02.map the data name, is of its series and
// its pair confirms it; level03.map, elsewhere, is only a guess.
TEST_F(VrkNames, GuessesGoToTheirOwnFileOnly) {
    ws.write("series.vrk", e2e::packedArchive({
                               {dir(u"/levels"), file(u"level01.map"), "next: \"levels/level02.map\""},
                               {dir(u"/levels"), file(u"level02.map"), ""},
                               {dir(u"/extra"), file(u"level03.map"), ""},
                           }));
    const auto result = vrk({"names", "series.vrk", "--guess", "--guesses", "guesses.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "/levels\nlevel01.map\nlevel02.map\n");
    EXPECT_EQ(ws.read("guesses.txt"), "level03.map\n");
    EXPECT_NE(result.standardError.find("vrk: guesses: 1 written to guesses.txt"), std::string::npos)
        << result.standardError;
}

// --explain: for each name written and each guess, its hash, the kind of
// evidence, where it was seen, the entries it names, and the name; the
// report counts the names by kind.
TEST_F(VrkNames, ExplainTellsWhereEachNameCameFrom) {
    ws.write("kinds.vrk",
             e2e::packedArchive({
                 {dir(u"/gfx/tiles"), file(u"grass.png"),
                  std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(16, '\x7f')},
                 {dir(u"/items"), file(u"rusty_sword.json"), "{\"id\": \"rusty_sword\"}\n"},
                 {dir(u""), file(u"list.txt"), "tile gfx/tiles/grass\n"},
                 {dir(u"/levels"), file(u"level01.map"), "next: \"levels/level02.map\""},
                 {dir(u"/levels"), file(u"level02.map"), ""},
                 {dir(u"/extra"), file(u"level03.map"), ""},
             }));
    const auto result = vrk({"names", "kinds.vrk", "--guess", "--guesses", "guesses.txt",
                             "--explain", "why.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(ws.read("why.txt"),
              "00001505\tpair\t-\t2\t\n"
              "7f484489\tpair\tentry 2\t0\t/gfx/tiles\n"
              "" + vrk::hexNameText(dir(u"/levels")) + "\tpair\tentry 3\t3,4\t/levels\n"
              "44cd3a18\ttype\tentry 2\t0\tgrass.png\n"
              "" + vrk::hexNameText(file(u"level01.map")) + "\tseries\tentry 3\t3\tlevel01.map\n"
              "" + vrk::hexNameText(file(u"level02.map")) + "\tpair\tentry 3\t4\tlevel02.map\n"
              "9dc69122\tself\tentry 1\t1\trusty_sword.json\n"
              "" + vrk::hexNameText(file(u"level03.map")) + "\tguess\tjoined\t5\tlevel03.map\n");
    EXPECT_NE(result.standardError.find("vrk: new names by evidence: 4 pair, 1 self, 1 series, 1 type\n"),
              std::string::npos)
        << result.standardError;

    const auto failed = vrk({"names", "kinds.vrk", "--explain", "no/such/dir/why.txt"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.standardError.find("vrk: can't create a temporary file beside no/such/dir/why.txt: "),
              std::string::npos)
        << failed.standardError;
}

// A budget of no candidates guesses nothing, and says what it left untried.
TEST_F(VrkNames, TheGuessBudgetIsKeptAndReported) {
    const auto result =
        vrk({"names", "game.vrk", "--guess", "--guesses", "guesses.txt", "--guess-budget", "0"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(ws.read("guesses.txt"), "");
    const auto report = linesOf(result.standardError);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back().rfind("vrk: guesses: 0 written to guesses.txt from 0 candidates, ", 0),
              0u)
        << report.back();
    EXPECT_NE(report.back().find(" more left untried (beyond --guess-budget); 0 matches expected"),
              std::string::npos)
        << report.back();
}

// Lines are written in the name list's own encoding: UTF-8 here, the OEM
// code page (437 under Wine) on Windows, where a name the code page cannot
// spell is left out with a warning rather than written as another name.
TEST_F(VrkNames, LinesAreInTheNameListsEncoding) {
    ws.write("world.vrk",
             e2e::packedArchive({
                 {dir(u"/gr\u00FCn"), file(u"l\u00F6we.txt"), "\"gr\xC3\xBCn/l\xC3\xB6we.txt\""},
                 {dir(u"/\u65E5\u672C"), file(u"x.txt"), "\"\xE6\x97\xA5\xE6\x9C\xAC/x.txt\""},
             }));
    const auto result = vrk({"names", "world.vrk"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
#ifdef _WIN32
    EXPECT_EQ(result.standardOutput, "/gr\x81n\nl\x94we.txt\nx.txt\n");
    EXPECT_NE(result.standardError.find(
                  "vrk: /\xE6\x97\xA5\xE6\x9C\xAC cannot be written in the name list's code page"),
              std::string::npos)
        << result.standardError;
#else
    EXPECT_EQ(result.standardOutput,
              "/gr\xC3\xBCn\n/\xE6\x97\xA5\xE6\x9C\xAC\nl\xC3\xB6we.txt\nx.txt\n");
#endif
}

TEST_F(VrkNames, FailuresWriteNothing) {
    struct Case {
        Args args;
        int exitCode;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"names", "game.vrk", "--guess"}, 2, "vrk: --guess requires --guesses"},
        {{"names", "game.vrk", "--guesses", "g.txt"}, 2, "vrk: --guesses requires --guess"},
        {{"names", "game.vrk", "--guess-budget", "5"}, 2, "vrk: --guess-budget requires --guess"},
        {{"names", "game.vrk", "--guess", "--guesses", "g.txt", "--guess-budget", "-5"}, 2,
         "vrk: option --guess-budget needs an N"},
        {{"names", "game.vrk", "--guess", "--guesses", "g.txt", "--guess-budget",
          "18446744073709551616"},
         2, "vrk: invalid value 18446744073709551616 for --guess-budget"},
        {{"names"}, 2, "vrk: ARCHIVE is required"},
        {{"names", "game.vrk", "--scan", "missing.bin", "-o", "out.txt"}, 1,
         "vrk: missing.bin: can't read: "},
        {{"names", "missing.vrk", "-o", "out.txt"}, 1, "vrk: missing.vrk: "},
        {{"names", "game.vrk", "-o", "no/such/dir/out.txt"}, 1,
         "vrk: can't create a temporary file beside no/such/dir/out.txt: "},
    };
    for (const auto& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back();
        EXPECT_EQ(result.standardOutput, "") << c.args.back();
        EXPECT_EQ(result.standardError.rfind(c.firstLine, 0), 0u) << result.standardError;
        EXPECT_FALSE(ws.exists("out.txt"));
        EXPECT_FALSE(ws.exists("g.txt"));
    }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A sparse archive whose table claims 2^28 - 1 entries, every one of them
// within the file: the search needs memory for each, more than the limit
// allows (AddressSanitizer's shadow memory takes no address-space limit).
TEST_F(VrkNames, RunningOutOfMemoryIsOneErrorLineNotAnAbort) {
    ws.write("huge.vrk", std::string("\x0F\xFF\xFF\xFF", 4));
    std::filesystem::resize_file(ws.path("huge.vrk"), 4 + 16 * 0x0FFFFFFFull);
    ws.install(e2e::vrkPath(), "bin/vrk");
    const auto result = platform::runProcess(
        "/bin/sh", {"sh", "-c", "ulimit -v 262144; exec bin/vrk names huge.vrk --no-names"},
        ws.root().string());
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "vrk: huge.vrk: not enough memory for the name search\n");
}
#endif

}  // namespace
