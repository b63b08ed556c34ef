// The programs on Windows: backslash paths, the OEM code page of names.txt,
// and the names that Windows' own path rules turn into escapes or refuse.
// names.txt is written in code page 437, the OEM code page of an English
// system (and of Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using e2e::hex;

using e2e::Workspace;
using Files = std::vector<std::string>;

// Counts line ends, so text after the last newline is not counted. std::count returns a signed
// number, hence the cast.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class WindowsUnpack : public ::testing::Test {
protected:
    // The program gets no arguments: it reads archive.vrk in the workspace and writes to
    // archive.vrk.out. With this command, its name list is bin/names.txt.
    platform::ProcessResult unpack() { return ws.run(e2e::unpackerPath(), "bin/vrkunpack"); }
    Workspace ws;
};

// Three lists lie in three directories, and each names a different part of the archive. The names
// that appear in the output therefore tell which list was read.
TEST_F(WindowsUnpack, NamesTxtLiesBesideTheProgramAsBackslashesTellIt) {
    ws.write("archive.vrk", e2e::twoEntryArchive());
    ws.write("names.txt", "a.txt\r\n");
    ws.write("bin/names.txt", "/sub\r\n");
    ws.write("bin/x/names.txt", "B.BIN\r\n");
    struct Case {
        const char* command;
        Files extracted;
    };
    // 00001505 is the root and 0ef57fd4 a.txt in it; 7c78cdfe is /sub and 0f0749ce B.BIN in it.
    // None of the lists has the empty line that names the root, so the root appears in hex
    // throughout. In the last case the directory is all that stands before the last backslash,
    // bin/x.
    const Case cases[] = {
        {"bin\\vrkunpack.exe", {"00001505/0ef57fd4", "sub/0f0749ce"}},
        {"bin\\x\\vrkunpack.exe", {"00001505/0ef57fd4", "7c78cdfe/B.BIN"}},
        // A forward slash separates nothing here: the working directory's list.
        {"bin/vrkunpack.exe", {"00001505/a.txt", "7c78cdfe/0f0749ce"}},
        {"bin/x\\vrkunpack.exe", {"00001505/0ef57fd4", "7c78cdfe/B.BIN"}},
    };
    for (const auto& c : cases) {
        // Each case extracts under other names, so files left from the one before would show up in
        // the listing.
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        const auto result = ws.runAs(e2e::unpackerPath(), c.command);
        EXPECT_EQ(result.exitCode, 0) << c.command;
        EXPECT_EQ(result.standardError, "") << c.command;
        EXPECT_EQ(ws.files(), c.extracted) << c.command;
    }
}

// A link inside the output tree is never followed. Wine shows a link that
// the host made as a reparse point, as Windows shows a junction, so the
// host's ln makes one here; on Windows itself there is no such program.
TEST_F(WindowsUnpack, AReparsePointInTheTreeIsNotFollowed) {
    // Wine shows the host's root directory as drive Z:, so this is the host's /bin/ln.
    const std::string ln = "Z:\\bin\\ln";
    if (!std::filesystem::exists(ln)) GTEST_SKIP() << "no host ln: not running under Wine";
    ws.write("archive.vrk", e2e::twoEntryArchive());
    ws.write("bin/names.txt", "\r\n/sub\r\na.txt\r\nB.BIN\r\n");
    // Both directories must exist before the run: the link is placed in the output tree, and its
    // target ../outside is resolved from there to the workspace's outside.
    std::filesystem::create_directories(ws.path("outside"));
    std::filesystem::create_directories(ws.path("archive.vrk.out"));
    // Wine gives no exit status for a host program; the link is what counts.
    platform::runProcess(ln, {"ln", "-s", "../outside", "archive.vrk.out/sub"}, ws.root().string());
    // exists follows the link, so this also fails when the link leads nowhere.
    ASSERT_TRUE(std::filesystem::exists(ws.path("archive.vrk.out/sub")));
    const auto result = unpack();
    // A link in the way is reported but is no failure; the entry is written elsewhere and the run
    // goes on.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.standardError.find("archive.vrk.out/sub: is a link or junction, not followed"),
              std::string::npos)
        << result.standardError;
    EXPECT_TRUE(std::filesystem::is_empty(ws.path("outside")));
    // Both names are in the list, yet the entry ends up under the hex names of both hashes, since
    // the path through sub can't be used.
    EXPECT_EQ(ws.read("archive.vrk.out/" + hex(vrk::hashName(u"/sub")) + "/" +
                      hex(vrk::hashName(u"B.BIN"))),
              "\x01\x02");
    EXPECT_EQ(ws.read("archive.vrk.out/a.txt"), "abc");
}

TEST_F(WindowsUnpack, NamesTxtIsInTheOemCodePage) {
    ws.write("archive.vrk",
             e2e::packedArchive({{vrk::hashName(u"/M\u00E4rchen"),
                                  vrk::hashName(u"gr\u00FC\u00DFe.txt"), "hello"}}));
    // In code page 437, \x84 is a-umlaut, \x81 u-umlaut and \xE1 sharp s. The literal is split
    // after \xE1 because the e that follows is a hex digit and would be read as part of the
    // escape.
    ws.write("bin/names.txt", "/M\x84rchen\r\ngr\x81\xE1" "e.txt\r\n");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    // The same letters as two bytes each in UTF-8. They can come out this way only if the list was
    // decoded before hashing, as the archive's hashes were made from UTF-16 text.
    EXPECT_EQ(ws.files(), (Files{"M\xC3\xA4rchen/gr\xC3\xBC\xC3\x9F" "e.txt"}));
    EXPECT_EQ(ws.read("archive.vrk.out/M\xC3\xA4rchen/gr\xC3\xBC\xC3\x9F" "e.txt"), "hello");
}

// A backslash separates directories on Windows, so these names, used as they are, would lead out
// of the output tree. They are replaced by the hex form of their hashes.
TEST_F(WindowsUnpack, ParentComponentsBehindBackslashesBecomeHexNames) {
    const vrk::NameHash upDir = vrk::hashName(u"/a\\..\\..\\b");
    const vrk::NameHash upFile = vrk::hashName(u"..\\x");
    // No line of the list hashes to 5, so that file is called 00000005.
    ws.write("archive.vrk", e2e::packedArchive({{upDir, 5, "a"}, {0x1505, upFile, "b"}}));
    ws.write("bin/names.txt", "\r\n/a\\..\\..\\b\r\n..\\x\r\n");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lineCount(result.standardError), 2u) << result.standardError;  // one per name
    // Listing the whole workspace, not just the output tree, would show a file written outside it.
    // The second entry lies directly in the output tree because the list's empty line names the
    // root.
    EXPECT_EQ(ws.files("."), (Files{"archive.vrk", "archive.vrk.out/" + hex(upDir) + "/00000005",
                                    "archive.vrk.out/" + hex(upFile), "bin/names.txt",
                                    "bin/vrkunpack.exe"}));
}

TEST_F(WindowsUnpack, NamesWindowsRefusesFallBackToHexNames) {
    // A stream name, wildcards, a trailing dot Windows would drop and a
    // device: each entry goes under the hex names of both its hashes.
    const std::u16string refused[] = {u"c:d", u"a?b", u"w*", u"x.", u"nul"};
    const vrk::NameHash refusedDir = vrk::hashName(u"/e<f");
    const vrk::NameHash fine = vrk::hashName(u"fine.txt");
    // Here the directory is the refused part. Its file has a good name but goes by hex as well, as
    // both hashes are used once a path is refused.
    std::vector<e2e::EntrySpec> entries{{refusedDir, fine, "in refused dir"}};
    std::string list = "\r\nfine.txt\r\n/e<f\r\n";
    Files expected{hex(refusedDir) + "/" + hex(fine), "fine.txt"};
    for (const auto& name : refused) {
        // The names are plain ASCII, so copying them char by char loses nothing. Each entry's data
        // is its own name, which makes a mix-up between entries visible.
        entries.push_back({0x1505, vrk::hashName(name), std::string(name.begin(), name.end())});
        list += std::string(name.begin(), name.end()) + "\r\n";
        expected.push_back("00001505/" + hex(vrk::hashName(name)));
    }
    // The same file name in the root must still come out as fine.txt, which shows that the list is
    // in use and the fallback touches the refused paths alone.
    entries.push_back({0x1505, fine, "control"});
    ws.write("archive.vrk", e2e::packedArchive(entries));
    ws.write("bin/names.txt", list);
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 0);
    // One line for each of the five file names and one for the directory.
    EXPECT_EQ(lineCount(result.standardError), 6u) << result.standardError;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ws.files(), expected);
    EXPECT_EQ(ws.read("archive.vrk.out/00001505/" + hex(vrk::hashName(u"a?b"))), "a?b");
    EXPECT_EQ(ws.read("archive.vrk.out/fine.txt"), "control");
}

class WindowsPack : public ::testing::Test {
protected:
    // The packer reads the tree archive.vrk.out and writes "new archive.vrk", a different name
    // from the one the unpacker reads. A round trip needs a rename in between.
    platform::ProcessResult pack() { return ws.run(e2e::packerPath(), "bin/vrkpack"); }
    platform::ProcessResult unpack() { return ws.run(e2e::unpackerPath(), "bin/vrkunpack"); }
    Workspace ws;
};

TEST_F(WindowsPack, TheTwoEntryArchiveBothWays) {
    ws.write("archive.vrk", e2e::twoEntryArchive());
    ws.write("bin/names.txt", "\r\n/sub\r\na.txt\r\nB.BIN\r\n");
    const auto unpacked = unpack();
    EXPECT_EQ(unpacked.exitCode, 0);
    EXPECT_EQ(ws.files(), (Files{"a.txt", "sub/B.BIN"}));
    EXPECT_EQ(ws.read("archive.vrk.out/sub/B.BIN"), "\x01\x02");

    // Packs the tree that the unpacker has just made.
    const auto packed = pack();
    EXPECT_EQ(packed.exitCode, 0);
    EXPECT_EQ(packed.standardOutput, "file created\n");
    EXPECT_EQ(packed.standardError, "");
    // The packer takes the root's entries in the order Windows lists them.
    std::vector<std::string> rootOrder;
    // The order of a directory listing is not fixed, so the test asks for it and builds the
    // archive to expect from the answer.
    for (const auto& entry : std::filesystem::directory_iterator(ws.path("archive.vrk.out")))
        rootOrder.push_back(entry.path().filename().string());
    ASSERT_EQ(rootOrder.size(), 2u);
    // With a.txt first the result equals the archive it came from; with sub first the two entries
    // change places.
    const std::string expected =
        rootOrder.front() == "a.txt"
            ? e2e::twoEntryArchive()
            : e2e::packedArchive({{vrk::directoryHash(u"/sub"), vrk::fileNameHash(u"B.BIN"),
                                   "\x01\x02"},
                                  {vrk::directoryHash(u""), vrk::fileNameHash(u"a.txt"), "abc"}});
    EXPECT_EQ(ws.read("new archive.vrk"), expected);
    // The order moves the entries but adds no bytes, so the size is the same either way.
    EXPECT_EQ(ws.read("new archive.vrk").size(), 41u);
}

TEST_F(WindowsPack, AFileNamedLikeTheTreeIsNothingToPack) {
    // Listing a file says different things on different systems; none of
    // them may turn into an error here.
    ws.write("archive.vrk.out", "not a directory");
    // A file in the tree's place counts as no tree: no message, no error and no new archive.
    const auto result = pack();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(ws.exists("new archive.vrk"));
}

TEST_F(WindowsPack, RoundTripThroughTheOemNameList) {
    // 0000abcd has no line in the list below. It still comes back because a name of eight hex
    // digits is packed as the hash it spells, and an entry without a name is written as its hash
    // in hex.
    const std::pair<std::string, std::string> tree[] = {
        {"M\xC3\xA4rchen/gr\xC3\xBC\xC3\x9F" "e.txt", "umlauts"},
        {"M\xC3\xA4rchen/deeper/empty", ""},
        {"readme", "top"},
        {"0000abcd", "hex-looking"},
    };
    for (const auto& [path, contents] : tree) ws.write("archive.vrk.out/" + path, contents);
    ASSERT_EQ(pack().exitCode, 0);
    // Without this the files written above would satisfy the checks even if the unpacker did
    // nothing.
    std::filesystem::remove_all(ws.path("archive.vrk.out"));
    std::filesystem::rename(ws.path("new archive.vrk"), ws.path("archive.vrk"));

    // The nested directory needs a line of its own with its full path, because a directory's hash
    // covers the whole path and not just its last part.
    ws.write("bin/names.txt", "\r\n/M\x84rchen\r\n/M\x84rchen/deeper\r\ngr\x81\xE1" "e.txt\r\n"
                              "empty\r\nreadme\r\n");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    Files expected;
    for (const auto& [path, contents] : tree) {
        expected.push_back(path);
        EXPECT_EQ(ws.read("archive.vrk.out/" + path), contents) << path;
    }
    // The table is not in sorted order, while the listing it is compared with is.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ws.files(), expected);
}

// vrk takes paths with backslashes, and its name lists are in the OEM
// code page like names.txt.
class WindowsVrk : public ::testing::Test {
protected:
    platform::ProcessResult vrk(const std::vector<std::string>& args) {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }
    Workspace ws;
};

TEST_F(WindowsVrk, BackslashPathsForArchivesListsAndDirectories) {
    // The list beside the archive names the root, /sub and B.BIN but not a.txt; the one in the
    // working directory names a.txt alone. The output again shows which was used.
    ws.write("in/game.vrk", e2e::twoEntryArchive());
    ws.write("in/names.txt", "\r\n/sub\r\nB.BIN\r\n");
    ws.write("names.txt", "a.txt\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string root;
        Files extracted;
    };
    // In the first case a.txt is the one hex name. In the second, --names takes the place of the
    // list beside the archive, so the root, /sub and B.BIN lose their names. The trailing
    // backslash of -C adds no further level to the path.
    const Case cases[] = {
        // names.txt beside the archive as backslashes tell it; the default
        // output directory named after the archive's file name alone.
        {{"extract", "in\\game.vrk"}, "game.vrk.out", {"0ef57fd4", "sub/B.BIN"}},
        {{"extract", "in\\game.vrk", "-C", "out\\deep\\", "--names", "names.txt"},
         "out/deep",
         {"00001505/a.txt", "7c78cdfe/0f0749ce"}},
    };
    for (const auto& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 0) << c.root;
        EXPECT_EQ(result.standardError, "") << c.root;
        EXPECT_EQ(ws.files(c.root), c.extracted) << c.root;
    }
}

TEST_F(WindowsVrk, CreateRefusesAnArchiveInsideItsTreeWhateverTheSeparators) {
    ws.write("tree/data/a.txt", "abc");
    for (const auto& [archive, directory] : std::vector<std::pair<std::string, std::string>>{
             {"tree\\x.vrk", "tree"},
             {"tree\\data\\x.vrk", "tree\\"},
             {"tree/data/x.vrk", ".\\tree"},
         }) {
        const auto result = vrk({"create", archive, directory});
        EXPECT_EQ(result.exitCode, 1) << archive;
        EXPECT_NE(result.standardError.find(" lies inside "), std::string::npos) << result.standardError;
    }
    // A refused create must leave nothing behind in the tree, not even a partly written archive.
    EXPECT_EQ(ws.files("tree"), (Files{"data/a.txt"}));
    // An archive beside the tree is accepted, even though the directory is given with a trailing
    // backslash.
    const auto beside = vrk({"create", "t.vrk", "tree\\"});
    EXPECT_EQ(beside.exitCode, 0) << beside.standardError;
    EXPECT_EQ(e2e::entriesOf(ws.read("t.vrk")).size(), 1u);
}

TEST_F(WindowsVrk, NameListsAreInTheOemCodePage) {
    ws.write("m.vrk", e2e::packedArchive({{vrk::hashName(u"/M\u00E4rchen"),
                                           vrk::hashName(u"gr\u00FC\u00DFe.txt"), "hello"}}));
    ws.write("oem.txt", "/M\x84rchen\r\ngr\x81\xE1" "e.txt\r\n");
    // The list is in code page 437 and the output in UTF-8, so the name is converted on its way
    // through.
    const auto result = vrk({"list", "m.vrk", "--names", "oem.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "M\xC3\xA4rchen/gr\xC3\xBC\xC3\x9F" "e.txt\n");
    // Arguments are taken as UTF-8, not in the code page of the lists, and must give the same hash
    // as the UTF-16 form of the name.
    const auto hashed = vrk({"hash", "gr\xC3\xBC\xC3\x9F" "e.txt"});
    EXPECT_EQ(hashed.standardOutput,
              hex(vrk::hashName(u"gr\u00FC\u00DFe.txt")) + "  gr\xC3\xBC\xC3\x9F" "e.txt\n");
}

}  // namespace
