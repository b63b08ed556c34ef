// vrk extract: patterns that choose nothing, standard output, the output
// directory, and the same tree as vrkunpack writes (the rule of patterns is
// tested with every command that takes them in vrk_patterns_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using e2e::hex;

using Args = std::vector<std::string>;
using Files = std::vector<std::string>;

// Hashes a name the way the archive table stores it, so tests can state entries by readable text.
// Letter case doesn't count: a list line B.BIN names the entry stored under the hash of b.bin.
vrk::NameHash h(std::u16string_view text) { return vrk::hashName(text); }

// Expected lists that hold hex names can't be put in order by hand, because the digits depend on
// the hashes. They are sorted here before being compared with what the workspace lists. The
// parameter is taken by value, so the sort works on its own copy.
Files sorted(Files files) {
    std::sort(files.begin(), files.end());
    return files;
}

// Each test starts with a workspace holding game.vrk and names.txt in the working directory, runs
// the real program there, and then looks at the exit code, both output streams and the tree left
// behind. Entry order matters: messages number entries from 0 in table order, so readme.txt is
// entry 0 and click.wav entry 4.
class VrkExtract : public ::testing::Test {
protected:
    // The bytes are chosen to show any change on the way: a CR LF pair, a NUL and 0xFF. The one
    // with the NUL needs its length given, or the string would end after "L2". Packed one after
    // another behind an 84-byte table (4 + 5 * 16), the data begin at 84, 90, 94, 98 and 101, and
    // the file is 104 bytes long.
    VrkExtract() {
        ws.write("game.vrk", e2e::packedArchive({
                                 {0x1505, h(u"readme.txt"), "readme"},
                                 {h(u"/data/maps"), h(u"level1.bin"), "L1\r\n"},
                                 {h(u"/data/maps"), h(u"level2.bin"), std::string("L2\0\xFF", 4)},
                                 {h(u"/data"), h(u"Level10.BIN"), "L10"},
                                 {h(u"/sounds"), h(u"click.wav"), "wav"},
                             }));
        // The blank first line is the root directory's empty name; without it root entries would
        // lie under 00001505/. The directory /sounds is left out on purpose, so click.wav has a
        // readable file name inside a hex directory.
        ws.write("names.txt",
                 "\n/data/maps\n/data\nreadme.txt\nlevel1.bin\nlevel2.bin\nLevel10.BIN\nclick.wav\n");
    }
    // The arguments begin with the command, and relative paths in them are resolved in the
    // workspace.
    platform::ProcessResult vrk(const Args& args) { return ws.run(e2e::vrkPath(), "bin/vrk", args); }

    // The directory name that tests expect for click.wav, since no list used here names /sounds.
    const std::string sounds = hex(h(u"/sounds"));
    e2e::Workspace ws;
};

TEST_F(VrkExtract, APatternThatMatchesNothingFailsAfterTheOthers) {
    const auto result = vrk({"extract", "game.vrk", "nothing/**", "*.TXT", "maps/*.bin"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError,
              "vrk: nothing/**: no entry matches\nvrk: maps/*.bin: no entry matches; **/maps/*.bin "
              "would match data/maps/level1.bin and 1 more\n");
    // The patterns that failed don't hold back the one that matched: its file is written although
    // the exit code is 1.
    EXPECT_EQ(ws.files("game.vrk.out"), (Files{"readme.txt"}));
}

TEST_F(VrkExtract, ToStdoutWritesTheDataInTableOrderAndCreatesNothing) {
    struct Case {
        Args args;
        std::string data;
    };
    // The second case names the wav pattern first, yet the level files come out first, because
    // entries are walked in table order and patterns merely choose among them. The length 8 spans
    // both level files, 4 bytes each, including the NUL. Level10.BIN matches level* because case
    // is ignored.
    const Case cases[] = {
        {{"extract", "game.vrk", "-O", "**/level*"},
         std::string("L1\r\nL2\0\xFF", 8) + "L10"},
        {{"extract", "--to-stdout", "game.vrk", "**/*.wav", "data/maps/*"},
         std::string("L1\r\nL2\0\xFF", 8) + "wav"},
        {{"extract", "game.vrk", "-O"},
         "readme" + std::string("L1\r\nL2\0\xFF", 8) + "L10" + "wav"},
    };
    for (const auto& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.standardOutput, c.data);
    }
    // The whole workspace is listed, so a game.vrk.out directory with a file in it, or a stray
    // temporary file, would show up here.
    EXPECT_EQ(ws.files("."), (Files{e2e::programFile("bin/vrk"), "game.vrk", "names.txt"}));
}

TEST_F(VrkExtract, OutputDirectories) {
    // The default lies in the working directory, named after the archive's
    // file name; names.txt is looked for beside the archive.
    ws.write("in/game.vrk", ws.read("game.vrk"));
    // This list differs from the one in the working directory: it names neither the root nor
    // /data/maps. The archive's bytes are the same, so what changes in the tree comes from the
    // list and the options.
    ws.write("in/names.txt", "/data\nLevel10.BIN\n");
    struct Case {
        Args args;
        std::string root;
        Files extracted;
    };
    const std::string maps = hex(h(u"/data/maps"));
    // In turn: the default directory, a nested one that must be created and is given with a
    // trailing slash, flat names with % in place of each slash, and hex names. In the last case
    // the pattern is written in hex too, because patterns are matched against the path as it is
    // shown, and --no-names leaves no readable one.
    const Case cases[] = {
        {{"extract", "in/game.vrk", "data/*"}, "game.vrk.out", {"data/Level10.BIN"}},
        {{"extract", "game.vrk", "-C", "a/b/c/", "readme.txt"}, "a/b/c", {"readme.txt"}},
        {{"extract", "game.vrk", "--directory=x", "--flat", "data/maps/*"},
         "x",
         {"data%maps%level1.bin", "data%maps%level2.bin"}},
        {{"extract", "in/game.vrk", "--no-names", "-C", "hex", maps + "/*"},
         "hex",
         {maps + "/" + hex(h(u"level1.bin")), maps + "/" + hex(h(u"level2.bin"))}},
    };
    for (const auto& c : cases) {
        const auto result = vrk(c.args);
        // The root tells the cases apart in a failure message, as it is different in each.
        EXPECT_EQ(result.exitCode, 0) << c.root;
        EXPECT_EQ(result.standardError, "") << c.root;
        EXPECT_EQ(ws.files(c.root), c.extracted) << c.root;
    }
}

TEST_F(VrkExtract, AnOutputRootThatCannotBeMadeIsOneErrorAndNothingElse) {
    ws.write("file", "a file");
    // First the root itself is a regular file, then its parent is. Both must fail before any entry
    // is handled.
    for (const char* root : {"file", "file/sub"}) {
        // A pattern that would choose nothing is not reported either: the
        // entries were never all tried.
        const auto result = vrk({"extract", "game.vrk", "-C", root, "*", "nothing"});
        EXPECT_EQ(result.exitCode, 1) << root;
        EXPECT_EQ(result.standardOutput, "");
        // Only the start of the message is compared: what follows the colon is the reason, whose
        // wording can differ between systems. Calling rfind with position 0 tests for a prefix.
        EXPECT_EQ(result.standardError.rfind("vrk: can't create directory " + std::string(root) + ": ", 0),
                  0u)
            << result.standardError;
        // Exactly one line means neither a message for each entry nor one for the pattern
        // "nothing".
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
            << result.standardError;
        EXPECT_NE(result.standardError.find("; nothing extracted\n"), std::string::npos);
    }
    // The file in the way must survive the failed attempt unchanged.
    EXPECT_EQ(ws.read("file"), "a file");

    // An archive without entries needs no root.
    ws.write("empty.vrk", std::string(4, '\0'));
    // Four zero bytes are a count of 0 with no table after it. The same root that failed above
    // does no harm here, since nothing has to be written into it.
    const auto empty = vrk({"extract", "empty.vrk", "-C", "file/sub"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.standardError, "");
}

TEST_F(VrkExtract, VerboseShowsThePathEachFileWasWrittenTo) {
    // A file in the way of data/ sends its entries to their hex names.
    ws.write("out/data", "in the way");
    const std::string maps = hex(h(u"/data/maps")), data = hex(h(u"/data"));
    // The three entries below data/ can't be written there, so both their directory and their file
    // name turn to hex. The names click.wav and readme.txt stay, because nothing blocks their
    // paths.
    const auto nested = vrk({"extract", "game.vrk", "-C", "out", "-v"});
    EXPECT_EQ(nested.exitCode, 0);
    EXPECT_EQ(nested.standardOutput, "readme.txt\n" + maps + "/" + hex(h(u"level1.bin")) + "\n" + maps +
                                         "/" + hex(h(u"level2.bin")) + "\n" + data + "/" +
                                         hex(h(u"Level10.BIN")) + "\n" + sounds + "/click.wav\n");
    // One message for each of the three entries that moved to hex names; exit code 0 shows that
    // moving is not an error.
    EXPECT_EQ(std::count(nested.standardError.begin(), nested.standardError.end(), '\n'), 3)
        << nested.standardError;

    // With --flat the lines show the joined names, which are the real file names in the output
    // directory, not the paths within the archive.
    const auto flat = vrk({"extract", "game.vrk", "--flat", "-C", "flat", "--verbose", "**/*.bin"});
    EXPECT_EQ(flat.exitCode, 0);
    EXPECT_EQ(flat.standardOutput,
              "data%maps%level1.bin\ndata%maps%level2.bin\ndata%Level10.BIN\n");

    // An entry not written has no line.
    const std::string whole = ws.read("game.vrk");
    // One byte less leaves 103, and click.wav needs bytes 101 to 103, so it alone is cut. The
    // entry readme.txt ends at byte 90 and is still written and listed.
    ws.write("cut.vrk", whole.substr(0, whole.size() - 1));
    const auto cut = vrk({"extract", "cut.vrk", "-v", "**/*.wav", "readme.txt"});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.standardOutput, "readme.txt\n");

    // Data on standard output leave no room for the paths.
    EXPECT_EQ(vrk({"extract", "game.vrk", "-v", "-O"}).exitCode, 2);
}

// With -k whatever stands at a file's path is left alone without being compared, and the run still
// succeeds. The kept files are counted in one closing line, while -v names just the files that
// were written.
TEST_F(VrkExtract, KeepOldFilesLeavesWhatStandsAtAFilesPath) {
    ws.write("out/readme.txt", "mine");
    ws.write("out/data/maps/level1.bin", "mine too");
    // Starts at 2 for readme.txt and level1.bin. Where the link below is made it becomes 3; on
    // Windows there is no link, so level2.bin is extracted instead and appears in the verbose
    // output.
    std::size_t kept = 2;
    std::string written;
#ifndef _WIN32
    ws.write("target", "outside");
    // A relative link is resolved from its own directory: three steps up from out/data/maps is the
    // workspace, where target lies. Following it would change that file, which is how the test
    // would notice.
    std::filesystem::create_symlink("../../../target", ws.path("out/data/maps/level2.bin"));
    ++kept;
#else
    written = "data/maps/level2.bin\n";
#endif
    // A directory is not a file kept: the entry goes to its hex names, as
    // without -k.
    std::filesystem::create_directories(ws.path("out/data/Level10.BIN"));
    // Falling back replaces the directory's name as well as the file's, so the entry lands outside
    // data/ altogether.
    const std::string fallback = hex(h(u"/data")) + "/" + hex(h(u"Level10.BIN"));

    const auto result = vrk({"extract", "game.vrk", "-C", "out", "-k", "-v"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, written + fallback + "\n" + sounds + "/click.wav\n");
    const auto lines = e2e::linesOf(result.standardError);
    // Two lines: one for the entry diverted by the directory, then the count of kept files. The
    // test stops here if the number is wrong, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 2u) << result.standardError;
    EXPECT_NE(lines[0].find("writing it as out/" + fallback), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "vrk: " + std::to_string(kept) +
                            " files already existed and were kept; their entries were not extracted");
    EXPECT_EQ(ws.read("out/readme.txt"), "mine");
    EXPECT_EQ(ws.read("out/data/maps/level1.bin"), "mine too");
    EXPECT_EQ(ws.read("out/" + fallback), "L10");
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::is_symlink(ws.path("out/data/maps/level2.bin")));
    EXPECT_EQ(ws.read("target"), "outside");
#endif

    // Within one run, the first of two entries of one path stays.
    ws.write("twice.vrk", e2e::packedArchive({{0x1505, 7, "first"}, {0x1505, 7, "second"}}));
    // The directory starts out absent, so the file counted as already existing is the one written
    // by the first entry moments earlier. The count of 1 also covers the singular wording.
    const auto twice = vrk({"extract", "twice.vrk", "--keep-old-files", "-C", "twice"});
    EXPECT_EQ(twice.exitCode, 0);
    EXPECT_EQ(twice.standardError,
              "vrk: 1 file already existed and was kept; its entry was not extracted\n");
    EXPECT_EQ(ws.files("twice"), (Files{"00000007"}));
    EXPECT_EQ(ws.read("twice/00000007"), "first");
}

TEST_F(VrkExtract, FilesThatStandThereAreComparedWithTheirEntries) {
    // Over a tree extracted before: readme.txt edited since, level1.bin
    // untouched (its time set back, to see whether it is written again),
    // level2.bin deleted, click.wav edited too.
    const std::string click = sounds + "/click.wav";
    // Two days back is far beyond the rounding of file times, so a file written again during the
    // test can't end up with the same time.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    // Each case holds the options added to the same command and the state expected afterwards.
    // level1Written tells whether the file that already matched its entry was written anew.
    struct Case {
        Args options;
        int exitCode;
        std::string error;
        std::string readme, wav;
        bool level1Written;
    };
    // By default the two edited files are reported and the matching ones pass in silence.
    // --overwrite writes even the matching level1.bin. With -k nothing is compared, so the count
    // is 4: readme.txt, level1.bin, Level10.BIN and click.wav, with level2.bin missing from the
    // tree.
    const Case cases[] = {
        {{},
         1,
         "vrk: 2 files differ from their entries and were left as they are, the first "
         "out/readme.txt; --overwrite replaces them\n",
         "mine",
         "mine too",
         false},
        {{"--overwrite"}, 0, "", "readme", "wav", true},
        {{"-k"},
         0,
         "vrk: 4 files already existed and were kept; their entries were not extracted\n",
         "mine",
         "mine too",
         false},
    };
    for (const Case& c : cases) {
        // Each case starts from a newly extracted tree, because the case before it may have
        // replaced or kept the edits.
        std::filesystem::remove_all(ws.path("out"));
        ASSERT_EQ(vrk({"extract", "game.vrk", "-C", "out"}).exitCode, 0);
        ws.write("out/readme.txt", "mine");
        ws.write("out/" + click, "mine too");
        std::filesystem::last_write_time(ws.path("out/data/maps/level1.bin"), old);
        // As the file system kept it: Windows (and Wine) round it.
        const auto untouched = std::filesystem::last_write_time(ws.path("out/data/maps/level1.bin"));
        // A missing file is written under each of the options, -k included, as nothing stands at
        // its path.
        std::filesystem::remove(ws.path("out/data/maps/level2.bin"));

        Args args{"extract", "game.vrk", "-C", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = vrk(args);
        const std::string what = c.options.empty() ? "default" : c.options[0];
        EXPECT_EQ(result.exitCode, c.exitCode) << what;
        EXPECT_EQ(result.standardError, c.error) << what;
        EXPECT_EQ(ws.read("out/readme.txt"), c.readme) << what;
        EXPECT_EQ(ws.read("out/" + click), c.wav) << what;
        EXPECT_EQ(ws.read("out/data/maps/level2.bin"), std::string("L2\0\xFF", 4)) << what;
        EXPECT_EQ(ws.read("out/data/maps/level1.bin"), "L1\r\n") << what;
        // The contents of level1.bin are equal either way, so its time is the one sign of whether
        // it was written.
        EXPECT_EQ(std::filesystem::last_write_time(ws.path("out/data/maps/level1.bin")) != untouched,
                  c.level1Written)
            << what;
    }

    // One file only: named alone.
    ws.write("out/readme.txt", "mine");
    // After the last case click.wav still holds "mine too". It isn't mentioned because the pattern
    // chooses readme.txt alone and entries not chosen are not compared.
    EXPECT_EQ(vrk({"extract", "game.vrk", "-C", "out", "readme.txt"}).standardError,
              "vrk: out/readme.txt differs from its entry and was left as it is; --overwrite "
              "replaces it\n");
    // Written again over its own tree, nothing changes and nothing is said.
    const auto again = vrk({"extract", "game.vrk", "-C", "fresh"});
    EXPECT_EQ(again.exitCode, 0);
    // The second run finds each file equal to its entry. Since -v lists files written, its empty
    // output shows that nothing was written again.
    const auto twice = vrk({"extract", "game.vrk", "-C", "fresh", "-v"});
    EXPECT_EQ(twice.exitCode, 0);
    EXPECT_EQ(twice.standardError, "");
    EXPECT_EQ(twice.standardOutput, "");
}

#ifndef _WIN32
// Links and FIFOs are judged by their kind, before any question of content. Even a link to a file
// with the right bytes would not be a regular file, and opening a FIFO that has no writer would
// hang the test.
TEST_F(VrkExtract, WhatIsNotARegularFileIsLeftUnreadAndNamed) {
    // A link and a FIFO where files go: neither is followed or opened (a
    // FIFO would block), both count as differing; --overwrite replaces them
    // with files, never writing through the link.
    ws.write("target", "outside");
    std::filesystem::create_directories(ws.path("out/data/maps"));
    std::filesystem::create_symlink("../../../target", ws.path("out/data/maps/level1.bin"));
    // The FIFO stands at the path of entry 0, which is why the summary names readme.txt as the
    // first that differs although the link was made earlier.
    ASSERT_EQ(::mkfifo(ws.path("out/readme.txt").c_str(), 0666), 0);
    const auto left = vrk({"extract", "game.vrk", "-C", "out"});
    EXPECT_EQ(left.exitCode, 1);
    EXPECT_EQ(left.standardError,
              "vrk: 2 files differ from their entries and were left as they are, the first "
              "out/readme.txt; --overwrite replaces them\n");
    // Both must still be what they were, not regular files with the entry's bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(ws.path("out/data/maps/level1.bin")));
    EXPECT_TRUE(std::filesystem::is_fifo(ws.path("out/readme.txt")));

    const auto replaced = vrk({"extract", "game.vrk", "-C", "out", "--overwrite"});
    EXPECT_EQ(replaced.exitCode, 0);
    EXPECT_EQ(replaced.standardError, "");
    EXPECT_EQ(ws.read("out/data/maps/level1.bin"), "L1\r\n");
    EXPECT_EQ(ws.read("out/readme.txt"), "readme");
    // Writing through the link would have put level1.bin's bytes here; replacing the link itself
    // leaves its target alone.
    EXPECT_EQ(ws.read("target"), "outside");
}
#endif

TEST_F(VrkExtract, CopiesUnderHexNamesGiveWayToTheNamedFiles) {
    // Extracted first without names, then with only the directories named,
    // then with every name: each hex copy that still holds its entry's
    // bytes goes, the hex directories it empties with it; an edited one
    // stays, and is named beside the file that now holds the entry.
    const std::string maps = hex(h(u"/data/maps")), data = hex(h(u"/data"));
    // Fills the default directory with hex paths such as 00001505/ followed by the hash of
    // readme.txt. The later runs work on this same tree, so their order matters.
    ASSERT_EQ(vrk({"extract", "game.vrk", "--no-names"}).exitCode, 0);
    ws.write("game.vrk.out/" + maps + "/" + hex(h(u"level2.bin")), "edited");
    ws.write("dirs.txt", "\n/data/maps\n");
    // This list names the root and /data/maps but no file, so files move to a readable directory
    // while keeping hex file names. The exit code stays 0 although an edited copy is left behind.
    const auto partly = vrk({"extract", "game.vrk", "--names", "dirs.txt"});
    EXPECT_EQ(partly.exitCode, 0);
    EXPECT_EQ(partly.standardError,
              "vrk: entry 2 (game.vrk.out/data/maps/" + hex(h(u"level2.bin")) + "): game.vrk.out/" +
                  maps + "/" + hex(h(u"level2.bin")) +
                  ", under its hex names, holds other bytes and was left as it is\n");
    EXPECT_EQ(ws.files("game.vrk.out"),
              sorted({hex(h(u"readme.txt")), "data/maps/" + hex(h(u"level1.bin")),
                      "data/maps/" + hex(h(u"level2.bin")), maps + "/" + hex(h(u"level2.bin")),
                      data + "/" + hex(h(u"Level10.BIN")), sounds + "/" + hex(h(u"click.wav"))}));
    // The root's hex directory held one file, the copy of readme.txt; once that is removed the
    // empty directory goes too.
    EXPECT_FALSE(ws.exists("game.vrk.out/00001505"));

    // The copies to clear now lie under mixed paths, such as data/maps/ followed by a hex file
    // name, and those go as well. The edited copy under the full hex path is reported a second
    // time, as it still differs.
    const auto fully = vrk({"extract", "game.vrk"});
    EXPECT_EQ(fully.exitCode, 0);
    EXPECT_EQ(fully.standardError,
              "vrk: entry 2 (game.vrk.out/data/maps/level2.bin): game.vrk.out/" + maps + "/" +
                  hex(h(u"level2.bin")) +
                  ", under its hex names, holds other bytes and was left as it is\n");
    EXPECT_EQ(ws.files("game.vrk.out"),
              sorted({"data/Level10.BIN", "data/maps/level1.bin", "data/maps/level2.bin",
                      maps + "/" + hex(h(u"level2.bin")), "readme.txt", sounds + "/click.wav"}));
    EXPECT_FALSE(ws.exists("game.vrk.out/" + data));
    EXPECT_EQ(ws.read("game.vrk.out/" + maps + "/" + hex(h(u"level2.bin"))), "edited");

    // -k touches nothing that stands in the tree, copies included.
    ASSERT_EQ(vrk({"extract", "game.vrk", "--no-names", "-C", "kept"}).exitCode, 0);
    ASSERT_EQ(vrk({"extract", "game.vrk", "-C", "kept", "-k"}).exitCode, 0);
    // Five hex copies from the first run and five files under their names from the second: with -k
    // no copy is removed.
    EXPECT_EQ(ws.files("kept").size(), 10u);
}

TEST_F(VrkExtract, UnnamedChoosesEntriesWithAHexNameInTheirPath) {
    // Leaves level2.bin, Level10.BIN and click.wav without names, and /sounds too. An entry counts
    // as unnamed if either its directory or its file name is shown in hex.
    ws.write("some.txt", "\n/data/maps\n/data\nlevel1.bin\nreadme.txt\n");
    struct Case {
        Args args;
        Files extracted;
    };
    const std::string maps = "data/maps/";
    const Case cases[] = {
        {{"--unnamed"},
         {"data/" + hex(h(u"Level10.BIN")), maps + hex(h(u"level2.bin")),
          sounds + "/" + hex(h(u"click.wav"))}},
        {{"--unnamed", "data/**"}, {"data/" + hex(h(u"Level10.BIN")), maps + hex(h(u"level2.bin"))}},
    };
    for (const Case& c : cases) {
        // Files from the case before would otherwise be counted among those extracted.
        std::filesystem::remove_all(ws.path("out"));
        Args args{"extract", "game.vrk", "--names", "some.txt", "-C", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(ws.files("out"), sorted(c.extracted));
    }
    // A pattern that selects only named entries selects nothing among the
    // unnamed ones.
    const auto none = vrk({"extract", "game.vrk", "--names", "some.txt", "-C", "out", "--unnamed",
                           "readme.txt"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.standardError, "vrk: readme.txt: no entry matches\n");
}

TEST_F(VrkExtract, EntriesPastTheEndAreErrorsAndTheOthersAreExtracted) {
    const std::string whole = ws.read("game.vrk");
    // Of 104 bytes 100 remain. Entry 3 needs bytes 98 to 100 and entry 4 bytes 101 to 103, so both
    // reach past the end, while entries 0 to 2 end at byte 98 and are whole.
    ws.write("cut.vrk", whole.substr(0, whole.size() - 4));  // the last entry loses a byte, and "L10" one
    for (const Args& args : {Args{"extract", "cut.vrk"}, Args{"extract", "cut.vrk", "-O"}}) {
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 1);
        // One line for each of the two entries, whether the data go to files or to standard
        // output.
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 2)
            << result.standardError;
        EXPECT_NE(result.standardError.find("entry 4 ("), std::string::npos);
    }
    // Written by the first of the two runs. Neither short entry leaves a file behind, not even one
    // with the bytes that were there.
    EXPECT_EQ(ws.files("cut.vrk.out"),
              (Files{"data/maps/level1.bin", "data/maps/level2.bin", "readme.txt"}));
}

TEST_F(VrkExtract, WritesTheTreeVrkunpackWrites) {
    // Readable names, hex names, names refused for leaving the tree or for
    // packing back under another hash, an entry of a repeated path, and
    // paths the file system refuses.
    const vrk::NameHash up = h(u"/../up"), data = h(u"data"), dataDir = h(u"/data");
    // The root file data takes the path that /data/x.bin needs as a directory. With --flat the two
    // don't collide, since the second becomes a single joined name, so the two modes go through
    // different fallbacks. The last entry has no name at all and no data.
    ws.write("archive.vrk", e2e::packedArchive({
                                {0x1505, data, "a file where a directory goes"},
                                {dataDir, h(u"x.bin"), "under the refused directory"},
                                {up, h(u"a.txt"), "up"},
                                {0x1505, h(u"12345678"), "hex-looking"},
                                {h(u"/sub"), 7, "first"},
                                {h(u"/sub"), 7, "second"},
                                {0x1234, 0x5678, ""},
                            }));
    // The list is passed to vrk by --names, because the names.txt beside archive.vrk is the
    // fixture's own and would give other names.
    ws.write("bin/names.txt", "\ndata\n/data\nx.bin\n/../up\na.txt\n12345678\n/sub\n");
    for (const bool flat : {false, true}) {
        // Both trees are removed so that files from the nested run can't be taken for those of the
        // flat run.
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        std::filesystem::remove_all(ws.path("other"));
        const auto unpacked = ws.run(e2e::unpackerPath(), "bin/vrkunpack",
                                     flat ? Args{"flat"} : Args{});
        Args args{"extract", "archive.vrk", "--names", "bin/names.txt", "-C", "other"};
        if (flat) args.push_back("--flat");
        const auto extracted = vrk(args);
        EXPECT_EQ(extracted.exitCode, unpacked.exitCode);
        // The number of message lines is compared, not their wording; both outputs are printed on
        // failure so the odd line can be found.
        EXPECT_EQ(std::count(extracted.standardError.begin(), extracted.standardError.end(), '\n'),
                  std::count(unpacked.standardError.begin(), unpacked.standardError.end(), '\n'))
            << extracted.standardError << unpacked.standardError;
        const Files files = ws.files("archive.vrk.out");
        // Guards against a comparison that passes because both programs wrote nothing or nearly
        // nothing.
        EXPECT_GE(files.size(), 5u);
        EXPECT_EQ(ws.files("other"), files) << "flat: " << flat;
        for (const auto& file : files)
            EXPECT_EQ(ws.read("other/" + file), ws.read("archive.vrk.out/" + file)) << file;
    }
}

}  // namespace
