// vrk create: the bytes vrkpack writes, the names it adds to the list, a
// round trip through list and extract, and the trees and archives it
// refuses.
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
    // a trailing separator changes nothing
    expectQuietSuccess(vrk({"create", "--no-names", "a.vrk", "tree/"}));
    EXPECT_FALSE(ws.exists("names.txt"));
    // Without names, every path is a hex path: list shows exactly what
    // extract writes.
    const auto listed = vrk({"list", "a.vrk"});
    EXPECT_EQ(listed.exitCode, 0);
    expectQuietSuccess(vrk({"extract", "a.vrk", "-C", "hex"}));
    Files paths = e2e::linesOf(listed.standardOutput);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(ws.files("hex"), paths);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "0000abcd/1a2b3c4d"), paths.end());
    // Packed again, the hex tree gives the same entries.
    expectQuietSuccess(vrk({"create", "--no-names", "b.vrk", "hex"}));
    auto first = e2e::entriesOf(ws.read("a.vrk")), second = e2e::entriesOf(ws.read("b.vrk"));
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
    // With the names create keeps beside the archive, list shows the tree
    // and extract gives it back byte for byte.
    expectQuietSuccess(vrk({"create", "c.vrk", "tree"}));
    const auto named = vrk({"list", "c.vrk"});
    Files namedPaths = e2e::linesOf(named.standardOutput);
    std::sort(namedPaths.begin(), namedPaths.end());
    EXPECT_EQ(namedPaths, ws.files("tree"));
    expectQuietSuccess(vrk({"extract", "c.vrk", "-C", "named"}));
    EXPECT_EQ(ws.files("named"), ws.files("tree"));
    for (const auto& file : ws.files("tree")) EXPECT_EQ(ws.read("named/" + file), ws.read("tree/" + file));
}

TEST_F(VrkCreate, VerboseNamesEachFileBelowTheTreeOnStandardOutput) {
    const auto result = vrk({"create", "-v", "a.vrk", "tree"});
    EXPECT_EQ(result.exitCode, 0);
    // And the list it extended: the root's empty line and five names.
    EXPECT_EQ(result.standardError, "vrk: 6 names added to names.txt\n");
    // In the walk's order, the listing order of the platform (sorted as NTFS
    // lists ASCII names, on POSIX too).
    Files lines = e2e::linesOf(result.standardOutput);
#ifdef _WIN32
    std::sort(lines.begin(), lines.end());
#endif
    EXPECT_EQ(lines, (Files{"0000abcd/1a2b3c4d", "data/0a1b2c3d/f00dface", "data/maps/level1.bin",
                            "empty", "readme.txt"}));
    // A list that names everything already is not mentioned.
    const auto again = vrk({"create", "-v", "-f", "a.vrk", "tree"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.standardError, "");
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
        const auto result = vrk({"create", "--force", c.archive, c.directory});
        EXPECT_EQ(result.exitCode, 1) << c.archive;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_NE(result.standardError.find(" lies inside "), std::string::npos) << result.standardError;
        EXPECT_EQ(ws.files("tree"), before) << c.archive;
    }
    EXPECT_EQ(ws.read("tree/data/old.vrk"), "old");
    // Beside the tree it is fine.
    expectQuietSuccess(vrk({"create", "tree.vrk", "tree"}));
}

TEST_F(VrkCreate, TreesWithNoFiles) {
    ws.write("a-file", "x");
    std::filesystem::create_directories(ws.path("hollow/empty/dirs"));
    std::filesystem::create_directories(ws.path("bare"));
    // A directory without files gives an archive without entries.
    for (const std::string directory : {"hollow", "bare"}) {
        std::filesystem::remove(ws.path("x.vrk"));
        expectQuietSuccess(vrk({"create", "x.vrk", directory}));
        EXPECT_EQ(ws.read("x.vrk"), std::string(4, '\0')) << directory;
        EXPECT_FALSE(ws.exists("names.txt"));
    }
    std::filesystem::remove(ws.path("x.vrk"));
    for (const std::string directory : {"missing", "a-file"}) {
        const auto result = vrk({"create", "x.vrk", directory});
        EXPECT_EQ(result.exitCode, 1) << directory;
        EXPECT_EQ(result.standardError.rfind("vrk: " + directory + ": can't read: ", 0), 0u)
            << result.standardError;
        EXPECT_EQ(e2e::linesOf(result.standardError).size(), 1u);
        EXPECT_FALSE(ws.exists("x.vrk"));
    }
    // An archive beside a directory that does not exist cannot be written.
    const auto nowhere = vrk({"create", "no/such/dir/x.vrk", "tree"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_FALSE(ws.exists("no"));
}

// Creating over an archive from a tree of one edited file would lose every
// other entry: only --force replaces an archive, whole.
TEST_F(VrkCreate, AnExistingArchiveIsReplacedOnlyWhenForced) {
    const std::string old(100000, 'x');
    ws.write("a.vrk", old);
    const auto refused = vrk({"create", "a.vrk", "tree"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardOutput, "");
    EXPECT_EQ(refused.standardError,
              "vrk: a.vrk exists; nothing written: vrk update a.vrk tree replaces the entries of "
              "the files in tree, --force writes a new archive in its place\n");
    EXPECT_EQ(ws.read("a.vrk"), old);
    EXPECT_FALSE(ws.exists("names.txt"));
    // A directory in the way counts as well.
    std::filesystem::create_directories(ws.path("d.vrk"));
    EXPECT_EQ(vrk({"create", "d.vrk", "tree"}).exitCode, 1);
    std::filesystem::remove(ws.path("d.vrk"));

    for (const std::string force : {"--force", "-f"}) {
        expectQuietSuccess(vrk({"create", force, "a.vrk", "tree"}));
        EXPECT_EQ(e2e::entriesOf(ws.read("a.vrk")).size(), 5u);
    }
    EXPECT_EQ(ws.files("."), (Files{"a.vrk", e2e::programFile("bin/vrk"), "names.txt",
                                    "tree/0000abcd/1a2b3c4d", "tree/data/0a1b2c3d/f00dface",
                                    "tree/data/maps/level1.bin", "tree/empty", "tree/readme.txt"}));
}

// "vrk create game.vrk.out new.vrk": the tree where the archive goes is
// said to be so, whether or not --force is given, and nothing is written.
TEST_F(VrkCreate, ATreeGivenAsTheArchiveIsSaidToBeSwapped) {
    ws.write("old.vrk", "old");
    for (const Args& args : {Args{"create", "tree", "new.vrk"}, Args{"create", "-f", "tree", "new.vrk"},
                             Args{"create", "tree", "old.vrk"}}) {
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError,
                  "vrk: tree is a directory and " + args.back() +
                      " is not: the archive comes first, the tree second (vrk create " + args.back() +
                      " tree); nothing written\n");
        EXPECT_FALSE(ws.exists("new.vrk"));
        EXPECT_EQ(ws.read("old.vrk"), "old");
        EXPECT_FALSE(ws.exists("names.txt"));
    }
    EXPECT_EQ(ws.files("tree").size(), 5u);
}

// Files that are probably not meant for the archive are packed with a
// warning: a name that looks extracted flat, editors' leftovers (which
// --exclude-backups leaves out).
TEST_F(VrkCreate, WarnsOfFlatNamesAndEditorLeftovers) {
    const std::string flat =
        "vrk: warning: tree/data%maps%level2.bin looks extracted flat: a file directly in the tree "
        "packs under the hashes of its own name, not of the entry it came from; vrk extract without "
        "--flat gives a tree that packs back\n";
    const std::string leftovers = "; --exclude-backups leaves such files out\n";
    struct Case {
        Files added;  // below the tree
        Args options;
        std::string standardError;
        std::size_t entries;
    };
    const Case cases[] = {
        {{"readme.txt~"}, {},
         "vrk: warning: added tree/readme.txt~, which looks like an editor's leftover" + leftovers, 6},
        {{"data/maps/#level1.bin#", ".#readme.txt", "data/.level1.bin.swp"}, {},
         "vrk: warning: added 3 files that look like editors' leftovers, tree/.#readme.txt first" +
             leftovers,
         8},
        {{"data/maps/#level1.bin#", ".#readme.txt", "readme.txt~", "data/.level1.bin.swp"},
         {"--exclude-backups"}, "", 5},
        // Names that only look alike.
        {{"~", ".swp", "a#b", "data/x.swp~z"}, {}, "", 9},
        {{"data%maps%level2.bin", "data%maps%level3.bin"}, {}, flat, 7},
        // Deeper, a % is part of a name.
        {{"data/50%.txt"}, {}, "", 6},
    };
    for (const Case& c : cases) {
        for (const auto& file : c.added) ws.write("tree/" + file, "x");
        Args args = {"create", "--force", "--no-names", "a.vrk", "tree"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 0) << c.added[0];
        EXPECT_EQ(result.standardError, c.standardError) << c.added[0];
        EXPECT_EQ(e2e::entriesOf(ws.read("a.vrk")).size(), c.entries) << c.added[0];
        for (const auto& file : c.added) std::filesystem::remove(ws.path("tree/" + file));
    }
}

// The names of the tree go into the list beside the archive: a line for
// each hash it does not name yet, directories first, then files, each
// sorted; a hex name spells its hash and is no name. What the list holds
// stays as it is, and new lines go before its end mark, where readers stop.
TEST_F(VrkCreate, NamesOfTheTreeAreAddedToTheList) {
    const std::string allNames = "\n/data/0a1b2c3d\n/data/maps\nempty\nlevel1.bin\nreadme.txt\n";
    struct Case {
        const char* what;
        std::string before, after;
    };
    const Case cases[] = {
        {"no list", "", allNames},
        {"a list naming some hashes in its own spelling, without a last line end",
         "README.TXT\r\n/other\n/DATA/MAPS",
         "README.TXT\r\n/other\n/DATA/MAPS\n\n/data/0a1b2c3d\nempty\nlevel1.bin\n"},
        {"an end mark, and a name after it that readers never see",
         "empty\n\x1A" "readme.txt\n",
         "empty\n\n/data/0a1b2c3d\n/data/maps\nlevel1.bin\nreadme.txt\n\x1A" "readme.txt\n"},
        {"an end mark right after a line without its line end", "empty\x1A",
         "empty\n\n/data/0a1b2c3d\n/data/maps\nlevel1.bin\nreadme.txt\n\x1A"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(ws.path("names.txt"));
        if (!c.before.empty()) ws.write("names.txt", c.before);
        expectQuietSuccess(vrk({"create", "--force", "a.vrk", "tree"}));
        EXPECT_EQ(ws.read("names.txt"), c.after) << c.what;
        // Created again, the list names everything: nothing is added twice.
        expectQuietSuccess(vrk({"create", "--force", "a.vrk", "tree"}));
        EXPECT_EQ(ws.read("names.txt"), c.after) << c.what;
    }
    // A directory named 00001505 spells the root's hash and names nothing:
    // the files in the root still give the root its empty line.
    std::filesystem::remove(ws.path("names.txt"));
    ws.write("tree/00001505/x", "x");
    expectQuietSuccess(vrk({"create", "--force", "a.vrk", "tree"}));
    EXPECT_EQ(ws.read("names.txt"), allNames + "x\n");
}

TEST_F(VrkCreate, TheListChosen) {
    std::filesystem::create_directories(ws.path("in"));
    expectQuietSuccess(vrk({"create", "--names", "other.txt", "in/a.vrk", "tree"}));
    EXPECT_EQ(ws.read("other.txt").substr(0, 15), "\n/data/0a1b2c3d");
    EXPECT_FALSE(ws.exists("in/names.txt"));
    expectQuietSuccess(vrk({"create", "in/b.vrk", "tree"}));
    EXPECT_EQ(ws.read("in/names.txt"), ws.read("other.txt"));
    expectQuietSuccess(vrk({"create", "--no-names", "c.vrk", "tree"}));
    EXPECT_FALSE(ws.exists("names.txt"));
    EXPECT_EQ(vrk({"create", "--names", "x.txt", "--no-names", "d.vrk", "tree"}).exitCode, 2);
}

// The list comes first: one that cannot be written fails the run before
// the archive is put in place.
TEST_F(VrkCreate, AListThatCannotBeWrittenLeavesNoArchive) {
    std::filesystem::create_directories(ws.path("names.txt"));
    const auto result = vrk({"create", "a.vrk", "tree"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "vrk: names.txt: is a directory, not a name list; nothing written\n");
    EXPECT_FALSE(ws.exists("a.vrk"));
    EXPECT_TRUE(std::filesystem::is_directory(ws.path("names.txt")));
}

// Files whose paths give the same pair of hashes: the archive could give
// back only one of them, so none is written.
TEST_F(VrkCreate, FilesOfTheSamePairOfHashesAreRefused) {
    struct Case {
        std::string earlier, later;  // below the tree, in walk order
    };
    const Case cases[] = {
        {"00001505/readme.txt", "readme.txt"},
        {"data/maps/" + e2e::hex(vrk::hashName(u"level1.bin")), "data/maps/level1.bin"},
#ifndef _WIN32
        {"data/MAPS/level1.bin", "data/maps/level1.bin"},
        {"ReadMe.txt", "readme.txt"},
#endif
    };
    for (const auto& c : cases) {
        ws.write("tree/" + c.earlier, "twin");
        const auto result = vrk({"create", "a.vrk", "tree"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError.rfind("vrk: tree/" + c.earlier + " and tree/" + c.later +
                                                 " have the same hashes",
                                             0),
                  0u)
            << result.standardError;
        EXPECT_FALSE(ws.exists("a.vrk"));
        EXPECT_FALSE(ws.exists("names.txt"));
        std::filesystem::remove(ws.path("tree/" + c.earlier));
    }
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

// A link whose target does not exist holds no data: skipped with a warning.
TEST_F(VrkCreate, ALinkToNothingIsSkipped) {
    std::filesystem::create_symlink("nowhere", ws.path("tree/broken"));
    const auto result = vrk({"create", "a.vrk", "tree"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError,
              "vrk: tree/broken: a link to nothing (No such file or directory); skipped\n");
    EXPECT_EQ(e2e::entriesOf(ws.read("a.vrk")).size(), 5u);
}

// Input that lies about its size fails the pack: an archive that silently
// lacks data is never written.
TEST_F(VrkCreate, AFileWithBytesBeyondItsSizeWritesNothing) {
    std::filesystem::create_symlink("/proc/self/status", ws.path("tree/status"));
    const auto result = vrk({"create", "a.vrk", "tree"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError.rfind("vrk: tree/status: holds more than the 0 bytes", 0), 0u)
        << result.standardError;
    EXPECT_FALSE(ws.exists("a.vrk"));
    EXPECT_FALSE(ws.exists("names.txt"));
}

// Links that enter the same directories again and again stop the walk
// soon, with or without a file at the bottom.
TEST_F(VrkCreate, LinksThatMultiplyTheTreeStopTheWalk) {
    for (const bool fileAtTheBottom : {false, true}) {
        std::filesystem::remove_all(ws.path("levels"));
        std::filesystem::remove_all(ws.path("links"));
        ws.linkLevels("links", 6, 8);
        if (fileAtTheBottom) ws.write("levels/6/empty", "");
        const auto result = vrk({"create", "a.vrk", "links"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError.rfind("vrk: links/", 0), 0u) << result.standardError;
        EXPECT_NE(result.standardError.find(
                      ": more than 65536 directories entered again through other links"),
                  std::string::npos);
        EXPECT_FALSE(ws.exists("a.vrk"));
    }
}
#endif

TEST_F(VrkCreate, ExcludeLeavesOutWhatItsPatternsSelect) {
    struct Case {
        Args excluded;
        Files packed;  // as list shows them, sorted
    };
    const Case cases[] = {
        {{"*.txt"}, {"0000abcd/1a2b3c4d", "data/0a1b2c3d/f00dface", "data/maps/level1.bin", "empty"}},
        // A directory with all below it; case aside; several patterns.
        {{"MAPS", "empty"}, {"0000abcd/1a2b3c4d", "data/0a1b2c3d/f00dface", "readme.txt"}},
        {{"/data/*/*"}, {"0000abcd/1a2b3c4d", "empty", "readme.txt"}},
        {{"nothing"}, {"0000abcd/1a2b3c4d", "data/0a1b2c3d/f00dface", "data/maps/level1.bin", "empty",
                       "readme.txt"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(ws.path("names.txt"));
        Args args = {"create", "--force", "a.vrk", "tree"};
        for (const auto& pattern : c.excluded) args.insert(args.end(), {"--exclude", pattern});
        expectQuietSuccess(vrk(args));
        const auto listed = vrk({"extract", "a.vrk", "-C", "out", "-v"});
        Files paths = e2e::linesOf(listed.standardOutput);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, c.packed) << c.excluded[0];
        std::filesystem::remove_all(ws.path("out"));
    }
}

}  // namespace
