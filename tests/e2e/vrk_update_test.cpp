// vrk update and vrk rm: the entries they replace, add and remove, every
// other entry kept byte for byte in its place, an archive left untouched
// when nothing changes or something is wrong, and the edit cycle's round
// trip through extract, update and diff.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;
using Entries = std::vector<e2e::ArchiveEntry>;
using e2e::hex;

// An entry's two hashes come from two calls: the directory is hashed by its full path with the
// leading slash, as in u"/data/maps", and the file by its bare name.
vrk::NameHash h(std::u16string_view text) { return vrk::hashName(text); }

constexpr vrk::NameHash kRoot = 0x1505;  // the hash of the root directory's name ""

// Byte i is seed plus (i * 7) % 251, cut to a char, so bigData('a') starts 97, 104, 111. The
// pattern repeats after 251 bytes, which does not divide 1 MiB, so a block written twice or out of
// place changes the bytes. Another seed shifts each byte by the same amount: bigData('a') and
// bigData('b') have equal length and differ at every index, so a size check alone can't tell them
// apart.
std::string bigData(char seed) {
    std::string data(1536 * 1024, '\0');  // over the writer's 1 MiB buffer
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(seed + i * 7 % 251);
    return data;
}

// Keeps order and duplicates, because the tests compare a whole archive with one packed from these
// specs, and the place of an entry is part of what they check.
std::vector<e2e::EntrySpec> specsOf(const Entries& entries) {
    std::vector<e2e::EntrySpec> specs;
    for (const auto& entry : entries) specs.push_back({entry.dirHash, entry.nameHash, entry.data});
    return specs;
}

// googletest builds a new fixture object for each test, so edits to the archive or the name list
// in one test don't reach the next. original and ws are both initialised before the constructor's
// body packs the one into the other.
class VrkEdit : public ::testing::Test {
protected:
    VrkEdit() {
        ws.write("game.vrk", e2e::packedArchive(specsOf(original)));
        // The empty first line is the root directory's name. secret.bin has no line, so its entry
        // is known by hash alone and shows up as data/maps/ followed by hex digits.
        ws.write("names.txt", "\n/data\n/data/maps\nreadme.txt\nlevel1.bin\nlevel2.bin\nbig.bin\n");
    }
    platform::ProcessResult vrk(const Args& args) const { return ws.run(e2e::vrkPath(), "bin/vrk", args); }
    // The tree vrk extract makes, two files edited in it and one added.
    void extractAndEdit() const {
        // EXPECT lets the helper go on after a failed extract, and the callers' own checks then
        // fail as well.
        const auto extracted = vrk({"extract", "game.vrk"});
        EXPECT_EQ(extracted.exitCode, 0) << extracted.standardError;
        // Measured against original, these edits change entries 0 and 1 and bring a sixth entry
        // for level3.bin, which the expected archives of the callers spell out.
        ws.write("game.vrk.out/readme.txt", "README");
        ws.write("game.vrk.out/data/maps/level1.bin", "L1 edited");
        ws.write("game.vrk.out/data/maps/level3.bin", "L3");
    }

    // Tests pick entries by index: 0 readme.txt, 1 level1.bin, 2 big.bin, 3 level2.bin, 4
    // secret.bin. The /data entry stands between entries of /data/maps, so an update that
    // regrouped entries by directory or wrote them in walk order would fail the byte comparison.
    const Entries original = {
        {kRoot, h(u"readme.txt"), "readme"},
        {h(u"/data/maps"), h(u"level1.bin"), "L1"},
        {h(u"/data"), h(u"big.bin"), bigData('a')},
        {h(u"/data/maps"), h(u"level2.bin"), "L2"},
        {h(u"/data/maps"), h(u"secret.bin"), "unnamed"},
    };
    e2e::Workspace ws;
};

// Each case gets a fresh tree and a fresh archive, runs one update and checks the exit code, both
// output streams and the archive's bytes. Cases that should write nothing are also checked by time
// stamp.
TEST_F(VrkEdit, UpdateReplacesAddsAndKeepsTheRestInPlace) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // below mod/
        Args options;
        std::string summary;
        std::string verbose;  // standard output with -v
        Entries expected;     // empty: the archive as it was
    };
    // The directory has a name in the list and the file has none, so the path mixes both forms.
    // Its last part stands for the hash it spells and is not hashed again.
    const std::string secret = "data/maps/" + hex(h(u"secret.bin"));
    Entries replacedBig = original;
    // Same length as the data it replaces, so only the content of entry 2 differs in the expected
    // archive.
    replacedBig[2].data = bigData('b');
    Entries twoChanged = original;
    twoChanged[0].data = "README";
    twoChanged[4].data = "found";
    Entries added = original;
    // The new entries follow the five old ones in the order the walk meets the files:
    // data/new/x.txt before empty. The second has no data at all and must still get an entry.
    added.push_back({h(u"/data/new"), h(u"x.txt"), "x"});
    added.push_back({kRoot, h(u"empty"), ""});
    // In the hex case README.TXT finds readme.txt because the name hash ignores case, and
    // level1.bin already holds "L1", which gives 2 replaced and 1 unchanged. In the --exclude case
    // notes.bak falls to the pattern *.bak and old/x.bin to its directory's name, so neither is
    // counted in the summary.
    const Case cases[] = {
        {"a replaced entry over the buffer keeps its place",
         {{"data/big.bin", bigData('b')}},
         {},
         "vrk: 1 replaced, 0 added, 0 unchanged\n",
         "M data/big.bin\n",
         replacedBig},
        {"files of equal bytes change nothing",
         {{"readme.txt", "readme"}, {"data/big.bin", bigData('a')}},
         {},
         "vrk: 0 replaced, 0 added, 2 unchanged\n",
         "",
         {}},
        {"a hex-named file replaces the entry of its hashes, case aside",
         {{"README.TXT", "README"}, {secret, "found"}, {"data/maps/level1.bin", "L1"}},
         {},
         "vrk: 2 replaced, 0 added, 1 unchanged\n",
         "M README.TXT\nM " + secret + "\n",
         twoChanged},
        {"files no entry has are added after the last, in walk order",
         {{"data/new/x.txt", "x"}, {"empty", ""}},
         {},
         "vrk: 0 replaced, 2 added, 0 unchanged\n",
         "+ data/new/x.txt\n+ empty\n",
         added},
        {"--exclude leaves files out",
         {{"data/big.bin", bigData('b')}, {"notes.bak", "scratch"}, {"old/x.bin", "x"}},
         {"--exclude", "*.bak", "--exclude", "old"},
         "vrk: 1 replaced, 0 added, 0 unchanged\n",
         "M data/big.bin\n",
         replacedBig},
        {"-n reports and writes nothing",
         {{"data/big.bin", bigData('b')}, {"data/new/x.txt", "x"}},
         {"-n"},
         "vrk: 1 replaced, 1 added, 0 unchanged (dry run: nothing written)\n",
         "M data/big.bin\n+ data/new/x.txt\n",
         {}},
    };
    for (const Case& c : cases) {
        // Files of the previous case would otherwise be packed too and spoil the counts.
        std::filesystem::remove_all(ws.path("mod"));
        for (const auto& [path, data] : c.files) ws.write("mod/" + path, data);
        ws.write("game.vrk", e2e::packedArchive(specsOf(original)));
        // A time stamp in the past shows whether the archive was touched.
        std::filesystem::last_write_time(ws.path("game.vrk"),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(48));
        // As the file system keeps it (Windows to 100 ns).
        const auto past = std::filesystem::last_write_time(ws.path("game.vrk"));
        // Read after the time stamp is set, so that nothing but the update can come between this
        // state and the checks below.
        const std::string before = ws.read("game.vrk");

        // --no-names keeps names.txt as it is for all cases and leaves the count of added names
        // out of the summary.
        Args args = {"update", "-v", "--no-names", "game.vrk", "mod"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.standardError;
        // The summary goes to standard error and the -v lines to standard output, so the list of
        // changes can be piped without the summary in it.
        EXPECT_EQ(result.standardError, c.summary) << c.what;
        EXPECT_EQ(result.standardOutput, c.verbose) << c.what;
        if (c.expected.empty()) {
            EXPECT_EQ(ws.read("game.vrk"), before) << c.what;
            // Equal bytes alone would also pass if the archive had been rewritten with the same
            // content; the old time stamp rules that out.
            EXPECT_EQ(std::filesystem::last_write_time(ws.path("game.vrk")), past) << c.what;
        } else {
            // Laid out again as the packer lays data out: back to back.
            EXPECT_EQ(ws.read("game.vrk"), e2e::packedArchive(specsOf(c.expected))) << c.what;
        }
    }
}

// Two entries share the hashes of a.txt. One file must replace both, each in its own place, and
// the names of the written files must reach the name list.
TEST_F(VrkEdit, UpdateReplacesEveryEntryOfAPairAndAddsItsNamesToTheList) {
#ifndef _WIN32
    // A list that is a link stays one, and what it leads to gets the lines.
    ws.write("lists/names.txt", ws.read("names.txt"));
    // create_symlink fails when the path exists, so the plain list has to go first.
    std::filesystem::remove(ws.path("names.txt"));
    // A link's relative target is resolved from the directory the link is in, here the workspace
    // root.
    std::filesystem::create_symlink("lists/names.txt", ws.path("names.txt"));
#endif
    ws.write("game.vrk", e2e::packedArchive({
                             {kRoot, h(u"a.txt"), "one"},
                             {kRoot, h(u"b.txt"), "b"},
                             {kRoot, h(u"a.txt"), "two"},
                         }));
    // One file counts as two replacements, for entries 0 and 2, while b.txt between them has no
    // file in mod and stays.
    ws.write("mod/a.txt", "new");
    ws.write("mod/Docs/Read Me.txt", "added");
    const auto result = vrk({"update", "game.vrk", "mod"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // The three names are /Docs, Read Me.txt and a.txt. The list also lacks b.txt, but that file
    // was not written, so its name is not added.
    EXPECT_EQ(result.standardError, "vrk: 2 replaced, 1 added, 0 unchanged, 3 names added to names.txt\n");
    EXPECT_EQ(e2e::entriesOf(ws.read("game.vrk")),
              (Entries{{kRoot, h(u"a.txt"), "new"},
                       {kRoot, h(u"b.txt"), "b"},
                       {kRoot, h(u"a.txt"), "new"},
                       {h(u"/Docs"), h(u"Read Me.txt"), "added"}}));
    // The names of the files written that the list lacked, directories first.
    EXPECT_EQ(ws.read("names.txt"), "\n/data\n/data/maps\nreadme.txt\nlevel1.bin\nlevel2.bin\nbig.bin\n"
                                     "/Docs\nRead Me.txt\na.txt\n");
#ifndef _WIN32
    // Had the update put a new file in the list's place, the read above would still pass and only
    // this check would fail.
    EXPECT_TRUE(std::filesystem::is_symlink(ws.path("names.txt")));
#endif
    // Shows that the added lines work as names: without them the entry would be listed in hex. The
    // pattern docs finds Docs whatever the case.
    EXPECT_EQ(vrk({"list", "game.vrk", "docs"}).standardOutput, "Docs/Read Me.txt\n");
}

// Each case must end with exit code 1, one line of error and unchanged archives, whether the fault
// lies in the paths, the archive or the options.
TEST_F(VrkEdit, UpdateThatCannotBeDoneLeavesTheArchiveAsItWas) {
    struct Case {
        const char* what;
        std::string archive;  // written as game.vrk first, unless empty
        Args args;
        std::string error;  // the start of the first line of standard error
    };
    std::string pastEnd = e2e::packedArchive(specsOf(original));
    // The data lie back to back, so the cut takes the 7 bytes of "unnamed", the 2 of "L2" and the
    // last byte of big.bin. Counting from 0, entry 2 is therefore the first whose data run past
    // the end, as the expected message says.
    pastEnd.resize(pastEnd.size() - 10);
    // With no directory given, the tree is the archive's name plus .out, which does not exist in
    // this test. A plain file such as mod/readme.txt can't serve as the root, so that case fails
    // on game.vrk.out as well.
    const Case cases[] = {
        {"no archive", "", {"update", "missing.vrk", "mod"}, "vrk: missing.vrk: "},
        {"no directory", e2e::packedArchive(specsOf(original)), {"update", "game.vrk", "nothing"},
         "vrk: nothing: can't read"},
        {"no tree where extract puts it", e2e::packedArchive(specsOf(original)), {"update", "game.vrk"},
         "vrk: game.vrk.out: can't read"},
        {"a file, and no tree where extract puts it", e2e::packedArchive(specsOf(original)),
         {"update", "game.vrk", "mod/readme.txt"}, "vrk: game.vrk.out: can't read"},
        {"a path outside the tree", e2e::packedArchive(specsOf(original)),
         {"update", "game.vrk", "-C", "mod", "elsewhere.txt"},
         "vrk: elsewhere.txt lies outside mod, the tree being put back"},
        {"a directory outside the tree", e2e::packedArchive(specsOf(original)),
         {"update", "game.vrk", "-C", "mod", "other"}, "vrk: other lies outside mod"},
        {"a path missing from both", e2e::packedArchive(specsOf(original)),
         {"update", "game.vrk", "-C", "mod", "readme.txt", "missing.txt"},
         "vrk: missing.txt: can't read: "},
        {"the archive inside the directory", e2e::packedArchive(specsOf(original)),
         {"update", "mod/inner.vrk", "mod"}, "vrk: mod/inner.vrk lies inside mod; nothing written"},
        {"kept data past the archive's end", pastEnd, {"update", "game.vrk", "mod"},
         "vrk: game.vrk: the data of entry 2 lie past its end"},
        {"the name list is the archive", e2e::packedArchive(specsOf(original)),
         {"update", "game.vrk", "mod", "--names", "game.vrk"},
         "vrk: the name list game.vrk is the archive game.vrk"},
    };
    // These contents differ from the entry of readme.txt, so an update that went ahead in spite of
    // the error would alter the archive.
    ws.write("mod/readme.txt", "changed");
    ws.write("mod/inner.vrk", e2e::packedArchive(specsOf(original)));
    ws.write("elsewhere.txt", "changed");
    ws.write("other/readme.txt", "changed");
    for (const Case& c : cases) {
        // An empty string leaves game.vrk as the fixture made it.
        if (!c.archive.empty()) ws.write("game.vrk", c.archive);
        const std::string before = ws.exists("game.vrk") ? ws.read("game.vrk") : "";
        const std::string inner = ws.read("mod/inner.vrk");
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.what;
        // rfind with position 0 can match at the very start only, which makes this a test for a
        // prefix.
        EXPECT_EQ(result.standardError.rfind(c.error, 0), 0u) << c.what << ": " << result.standardError;
        EXPECT_EQ(e2e::linesOf(result.standardError).size(), 1u) << c.what << ": " << result.standardError;
        if (!before.empty()) {
            EXPECT_EQ(ws.read("game.vrk"), before) << c.what;
        }
        // inner.vrk is the target of one case and an ordinary file of the tree in others, so it is
        // checked every time.
        EXPECT_EQ(ws.read("mod/inner.vrk"), inner) << c.what;
    }
}

#ifndef _WIN32
// Writing a new archive and moving it over the given path would turn the link into a plain file
// and leave the real archive old. The two last checks cover one half each.
TEST_F(VrkEdit, UpdateThroughALinkReplacesWhatItLeadsTo) {
    std::filesystem::create_directory(ws.path("real"));
    std::filesystem::rename(ws.path("game.vrk"), ws.path("real/game.vrk"));
    std::filesystem::create_symlink("real/game.vrk", ws.path("game.vrk"));
    ws.write("mod/readme.txt", "changed");
    const auto result = vrk({"update", "--no-names", "game.vrk", "mod"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_TRUE(std::filesystem::is_symlink(ws.path("game.vrk")));
    EXPECT_EQ(e2e::entriesOf(ws.read("real/game.vrk"))[0].data, "changed");
}
#endif

TEST_F(VrkEdit, TheEditCycleLeavesNothingForDiffToFind) {
    // Out with names, two files edited (one over the buffer), one added,
    // back in: the archive then holds what the tree holds.
    ASSERT_EQ(vrk({"extract", "game.vrk"}).exitCode, 0);
    // readme.txt and big.bin give the 2 replaced and level3.bin the 1 added; level1.bin,
    // level2.bin and the hex-named secret file are the 3 unchanged.
    ws.write("game.vrk.out/readme.txt", "edited");
    ws.write("game.vrk.out/data/big.bin", bigData('z'));
    ws.write("game.vrk.out/data/maps/level3.bin", "L3");
    const auto updated = vrk({"update", "game.vrk"});
    EXPECT_EQ(updated.exitCode, 0) << updated.standardError;
    // One name is added, level3.bin, because /data/maps already has a line in the list.
    EXPECT_EQ(updated.standardError,
              "vrk: 2 replaced, 1 added, 3 unchanged, 1 name added to names.txt\n");
    // The second operand is a directory, so the archive is compared with the tree it was just
    // updated from.
    const auto diff = vrk({"diff", "game.vrk", "game.vrk.out"});
    EXPECT_EQ(diff.exitCode, 0) << diff.standardOutput << diff.standardError;
    EXPECT_EQ(diff.standardOutput, "");
    EXPECT_EQ(ws.read("names.txt").find("level3.bin") != std::string::npos, true);
    // And the diff from the original says just that.
    ws.write("original.vrk", e2e::packedArchive(specsOf(original)));
    // The lines come in path order, not archive order: readme.txt is entry 0 but stands last. The
    // added file appears by name because the update put level3.bin into names.txt.
    EXPECT_EQ(vrk({"diff", "original.vrk", "game.vrk"}).standardOutput,
              "M data/big.bin\n+ data/maps/level3.bin\nM readme.txt\n");
}

// A PATH puts back only what lies there; the root is the tree extract made
// unless -C names another, or the one directory given lies outside it.
TEST_F(VrkEdit, UpdatePutsBackOnlyWhatThePathsHold) {
    extractAndEdit();
    // A second tree with the same edits, away from the place extract uses, for the cases that name
    // mod as the root.
    std::filesystem::copy(ws.path("game.vrk.out"), ws.path("mod"),
                          std::filesystem::copy_options::recursive);
    Entries all = original, level1 = original, maps = original, mapsAndReadme = original;
    // The four expected archives build on each other: all of them have the edited level1.bin, two
    // also the new readme.txt, and three also level3.bin at the end.
    for (Entries* entries : {&all, &level1, &maps, &mapsAndReadme}) (*entries)[1].data = "L1 edited";
    for (Entries* entries : {&all, &mapsAndReadme}) (*entries)[0].data = "README";
    for (Entries* entries : {&all, &maps, &mapsAndReadme})
        entries->push_back({h(u"/data/maps"), h(u"level3.bin"), "L3"});
    struct Case {
        const char* what;
        Args args;
        std::string summary;
        Entries expected;
    };
    // The counts cover the files looked at, not the archive's entries. The whole tree has six
    // files; data/maps has four, of which level1.bin is replaced, level3.bin added, and level2.bin
    // and the secret file unchanged.
    const std::string wholeTree = "vrk: 2 replaced, 1 added, 3 unchanged\n";
    const std::string oneFile = "vrk: 1 replaced, 0 added, 0 unchanged\n";
    const std::string mapsSummary = "vrk: 1 replaced, 1 added, 2 unchanged\n";
    // The same file is reached by its path from the working directory, by its path below the root,
    // by an absolute path and through dots. Each must lead to the same directory hash, or the file
    // would be added instead of replacing entry 1.
    const Case cases[] = {
        {"no path: the tree extract made", {}, wholeTree, all},
        {"the root itself", {"game.vrk.out/"}, wholeTree, all},
        {"a file by its path from here", {"game.vrk.out/data/maps/level1.bin"}, oneFile, level1},
        {"a file by its path in the tree", {"data/maps/level1.bin"}, oneFile, level1},
        {"a file by its absolute path",
         {ws.path("game.vrk.out/data/maps/level1.bin").string()}, oneFile, level1},
        {"a file through . and ..", {"game.vrk.out/./data/../data/maps/level1.bin"}, oneFile, level1},
        {"a directory", {"game.vrk.out/data/maps"}, mapsSummary, maps},
        {"a directory and a file", {"data/maps", "game.vrk.out/readme.txt"},
         "vrk: 2 replaced, 1 added, 2 unchanged\n", mapsAndReadme},
        {"another tree, whole", {"mod"}, wholeTree, all},
        {"another tree named by -C", {"-C", "mod"}, wholeTree, all},
        {"a file of another tree", {"-C", "mod", "mod/data/maps/level1.bin"}, oneFile, level1},
        {"a directory of another tree", {"--directory=mod", "data/maps"}, mapsSummary, maps},
    };
    for (const Case& c : cases) {
        // The tree is only read by the update, so putting the archive back is enough to start each
        // case afresh.
        ws.write("game.vrk", e2e::packedArchive(specsOf(original)));
        Args args = {"update", "--no-names", "game.vrk"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.standardError;
        EXPECT_EQ(result.standardError, c.summary) << c.what;
        EXPECT_EQ(ws.read("game.vrk"), e2e::packedArchive(specsOf(c.expected))) << c.what;
    }
}

#ifndef _WIN32
// From inside the tree, a path is found below the root named above.
TEST_F(VrkEdit, UpdateFromInsideTheTree) {
    extractAndEdit();
    // The program is started directly here, not through ws.run, because the working directory has
    // to be one inside the tree.
    ws.install(e2e::vrkPath(), "bin/vrk");
    // The program's path is absolute since the working directory changes. From
    // game.vrk.out/data/maps, ../.. is the tree's root and ../../../game.vrk the archive. The root
    // itself holds no level1.bin, so the name has to be resolved from the working directory to
    // data/maps/level1.bin.
    const auto result =
        platform::runProcess(ws.path("bin/vrk").string(),
                             {"vrk", "update", "--no-names", "../../../game.vrk", "-C", "../..", "level1.bin"},
                             ws.path("game.vrk.out/data/maps").string());
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // readme.txt was edited too, but it is not among the paths and must not be counted.
    EXPECT_EQ(result.standardError, "vrk: 1 replaced, 0 added, 0 unchanged\n");
    EXPECT_EQ(e2e::entriesOf(ws.read("game.vrk"))[1].data, "L1 edited");
}
#endif

// A root one level too deep hashes every file under another directory:
// nothing would be replaced and every file added again beside its entry.
TEST_F(VrkEdit, UpdateRefusesARootOneLevelTooDeep) {
    ASSERT_EQ(vrk({"extract", "game.vrk"}).exitCode, 0);
    // For copy.vrk the default tree would be copy.vrk.out, so game.vrk.out/data is taken as a root
    // of its own. For game.vrk the same directory lies inside its default tree.
    ws.write("copy.vrk", ws.read("game.vrk"));
    // With data as the root, big.bin would be hashed under the root directory, while the archive
    // has that name under /data.
    const std::string refused =
        "vrk: game.vrk.out/data looks like part of the tree, not its root: "
        "game.vrk.out/data/big.bin would be added while the archive holds its name in another "
        "directory";
    struct Case {
        Args args;
        int exitCode;
        std::string error;  // the start of standard error
        std::size_t entries;
    };
    // Below data lie big.bin and the three files of maps. With --add all four become new entries,
    // 5 + 4 = 9; as a part of the tree of game.vrk they match their entries and change nothing.
    const Case cases[] = {
        {{"copy.vrk", "game.vrk.out/data"}, 1, refused, 5},
        {{"copy.vrk", "-C", "game.vrk.out/data/"}, 1,
         "vrk: game.vrk.out/data looks like part of the tree, not its root: ", 5},
        {{"copy.vrk", "game.vrk.out/data", "--add"}, 0, "vrk: 0 replaced, 4 added, 0 unchanged\n", 9},
        // Inside the tree extract made, the directory is a part of it.
        {{"game.vrk", "game.vrk.out/data"}, 0, "vrk: 0 replaced, 0 added, 4 unchanged\n", 5},
    };
    for (const Case& c : cases) {
        // The --add case enlarges copy.vrk. game.vrk can serve as the source because its own case
        // changes nothing.
        ws.write("copy.vrk", ws.read("game.vrk"));
        Args args = {"update", "--no-names"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[1] << ": " << result.standardError;
        EXPECT_EQ(result.standardError.rfind(c.error, 0), 0u) << result.standardError;
        EXPECT_EQ(e2e::linesOf(result.standardError).size(), 1u) << result.standardError;
        EXPECT_EQ(e2e::entriesOf(ws.read(c.args[0])).size(), c.entries) << c.args[1];
    }
}

TEST_F(VrkEdit, UpdateWarnsOfFlatTreesAndEditorLeftovers) {
    ASSERT_EQ(vrk({"extract", "game.vrk"}).exitCode, 0);
    // Flat extraction puts all files into one directory and writes the path into the name, as in
    // data%big.bin. Only readme.txt, which came from the root, still hashes to its own entry: 4
    // added, 1 unchanged.
    ASSERT_EQ(vrk({"extract", "game.vrk", "--flat", "-C", "flat"}).exitCode, 0);
    // Three forms of leftover: a trailing tilde, a dot file ending in .swp, and a name between #
    // signs.
    ws.write("game.vrk.out/readme.txt~", "old");
    ws.write("game.vrk.out/data/maps/.level1.bin.swp", "swap");
    ws.write("game.vrk.out/#notes#", "autosave");
    const std::string leftovers = "; --exclude-backups leaves such files out\n";
    struct Case {
        Args args;
        std::string standardError;
    };
    // The whole tree has the 5 extracted files and 3 leftovers, and #notes# is named first. A
    // single leftover gets the wording for one file, and --exclude-backups removes both the
    // warning and the additions.
    const Case cases[] = {
        {{"flat"},
         "vrk: warning: flat/data%big.bin looks extracted flat: a file directly in the tree packs "
         "under the hashes of its own name, not of the entry it came from; vrk extract without "
         "--flat gives a tree that packs back\n"
         "vrk: 0 replaced, 4 added, 1 unchanged (dry run: nothing written)\n"},
        {{},
         "vrk: warning: added 3 files that look like editors' leftovers, game.vrk.out/#notes# first" +
             leftovers + "vrk: 0 replaced, 3 added, 5 unchanged (dry run: nothing written)\n"},
        {{"game.vrk.out/readme.txt~", "game.vrk.out/readme.txt"},
         "vrk: warning: added game.vrk.out/readme.txt~, which looks like an editor's leftover" +
             leftovers + "vrk: 0 replaced, 1 added, 1 unchanged (dry run: nothing written)\n"},
        {{"--exclude-backups"}, "vrk: 0 replaced, 0 added, 5 unchanged (dry run: nothing written)\n"},
    };
    for (const Case& c : cases) {
        // The dry run leaves the archive alone, so the cases can share it without a reset.
        Args args = {"update", "-n", "game.vrk"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(result.standardError, c.standardError);
    }
}

// Hex-named files beside the named copies of the same entries: every pair
// is counted, the first named.
TEST_F(VrkEdit, UpdateCountsEveryPairOfFilesOfOneEntry) {
    // The extracted tree has a named copy of each of these three entries. A hex-named twin beside
    // it leaves two files for one entry, and the update has to refuse because it can't tell which
    // one is meant.
    ASSERT_EQ(vrk({"extract", "game.vrk"}).exitCode, 0);
    struct Case {
        std::string hexFile;  // added beside its named copy
        std::string ending;   // of the one line of standard error
    };
    // The order of the cases matters: twins are not removed between rounds, so the tree holds one,
    // two and then three pairs, and the message counts those beyond the first.
    const Case cases[] = {
        {hex(h(u"readme.txt")), "only one of them; nothing written\n"},
        {"data/maps/" + hex(h(u"level1.bin")), "only one of them (and 1 more pair like them); nothing written\n"},
        {"data/maps/" + hex(h(u"level2.bin")),
         "only one of them (and 2 more pairs like them); nothing written\n"},
    };
    for (const Case& c : cases) {
        ws.write("game.vrk.out/" + c.hexFile, "twin");
        const auto result = vrk({"update", "game.vrk"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.standardError.find(" have the same hashes "), std::string::npos) << result.standardError;
        EXPECT_TRUE(result.standardError.ends_with(c.ending)) << result.standardError;
        EXPECT_EQ(e2e::linesOf(result.standardError).size(), 1u) << result.standardError;
        EXPECT_EQ(ws.read("game.vrk"), e2e::packedArchive(specsOf(original)));
    }
}

// Patterns may name a directory, a file whatever its case, a hex name or a wildcard. The expected
// archive is packed from the kept entries of original, so their order is checked too.
TEST_F(VrkEdit, RmRemovesWhatThePatternsSelect) {
    struct Case {
        Args args;
        int exitCode;
        std::string standardOutput, standardError;
        std::vector<std::size_t> kept;  // of original, in order; all: as it was
    };
    const std::string secret = "data/maps/" + hex(h(u"secret.bin"));
    // The -v lines follow the archive's order, with big.bin between the two levels. In the last
    // case readme.txt does match, yet it stays, because one pattern without a match stops the
    // whole command.
    const Case cases[] = {
        {{"-v", "maps"}, 0, "- data/maps/level1.bin\n- data/maps/level2.bin\n- " + secret + "\n",
         "vrk: 3 removed, 2 kept\n", {0, 2}},
        {{"README.TXT", secret}, 0, "", "vrk: 2 removed, 3 kept\n", {1, 2, 3}},
        {{"*"}, 0, "", "vrk: 5 removed, 0 kept\n", {}},
        // The unnamed file is matched by its hex name.
        {{"-n", "-v", "*.bin"}, 0,
         "- data/maps/level1.bin\n- data/big.bin\n- data/maps/level2.bin\n",
         "vrk: 3 removed, 2 kept (dry run: nothing written)\n", {0, 1, 2, 3, 4}},
        // A pattern that chose nothing: an error, and nothing written.
        {{"readme.txt", "nothing*"}, 1, "", "vrk: nothing*: no entry matches\n", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        ws.write("game.vrk", e2e::packedArchive(specsOf(original)));
        Args args = {"rm", "game.vrk"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vrk(args);
        std::string shown;
        // The arguments are joined into a label that tells in a failure message which case it was.
        for (const auto& arg : c.args) shown += " " + arg;
        EXPECT_EQ(result.exitCode, c.exitCode) << shown;
        EXPECT_EQ(result.standardOutput, c.standardOutput) << shown;
        EXPECT_EQ(result.standardError, c.standardError) << shown;
        Entries expected;
        // For the pattern * nothing is kept, and the result must equal an archive packed from no
        // entries, not a missing file.
        for (const std::size_t i : c.kept) expected.push_back(original[i]);
        EXPECT_EQ(ws.read("game.vrk"), e2e::packedArchive(specsOf(expected))) << shown;
    }
    const auto usage = vrk({"rm", "game.vrk"});
    // A wrong command line gives 2, unlike the 1 of a pattern that matches nothing.
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(e2e::linesOf(usage.standardError)[0], "vrk: PATTERN is required");
}

}  // namespace
