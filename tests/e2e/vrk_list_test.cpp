// vrk list: paths as extract writes them, the long form, JSON, and the
// name lists (--names in order, names.txt beside the archive, --no-names).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using e2e::hex;

using Args = std::vector<std::string>;

// Each test runs vrk on a small archive with three entries: one in the root, two in /sub, the last
// of them empty. The name lists overlap and spell the same names in different case, so the output
// shows not just whether a name was found but which list it came from.
class VrkList : public ::testing::Test {
protected:
    VrkList() {
        // The archive lies in a folder of its own, with a names.txt beside
        // it; the working directory's names.txt is not the one beside it.
        ws.write("game/x.vrk", e2e::packedArchive({{kRoot, kA, "abc"},
                                                   {kSub, kB, "\x01\x02"},
                                                   {kSub, kC, ""}}));
        // Names the root by its blank line, /sub and b.bin. Neither a.txt nor c.bin is in it, so
        // those two entries show hex file names by default.
        ws.write("game/names.txt", "\n/sub\nb.bin\n");
        // If this list were read by mistake, a.txt would appear in listings where its hash is
        // expected.
        ws.write("names.txt", "a.txt\n");
        // This list has no blank line, so it doesn't name the root. Its B.BIN and the other list's
        // /SUB differ from their counterparts only in case, and so have the same hashes.
        ws.write("first.txt", "/sub\nB.BIN\n");
        ws.write("second.txt", "\n/SUB\nb.bin\nc.bin\n");
    }
    // Passes the arguments through unchanged, with the command first, so tests also use it to run
    // extract and check.
    platform::ProcessResult list(const Args& args) {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }

    // The hash of the empty name, which stands for the root directory. Shown in hex it is the
    // 00001505 that appears when no list names the root.
    static constexpr vrk::NameHash kRoot = 0x1505;
    const vrk::NameHash kSub = vrk::hashName(u"/sub");
    const vrk::NameHash kA = vrk::hashName(u"a.txt");
    const vrk::NameHash kB = vrk::hashName(u"b.bin");
    const vrk::NameHash kC = vrk::hashName(u"c.bin");
    e2e::Workspace ws;
};

TEST_F(VrkList, NamesComeFromTheListsChosen) {
    struct Case {
        Args args;
        std::string paths;
    };
    // In the third case /sub and B.BIN come from first.txt, and second.txt adds the root and
    // c.bin. With the order reversed, /SUB and b.bin win instead. In the last case the list given
    // names a.txt alone, so even the root turns to hex.
    const Case cases[] = {
        // names.txt beside the archive.
        {{"list", "game/x.vrk"}, hex(kA) + "\nsub/b.bin\nsub/" + hex(kC) + "\n"},
        {{"list", "--no-names", "game/x.vrk"},
         "00001505/" + hex(kA) + "\n" + hex(kSub) + "/" + hex(kB) + "\n" + hex(kSub) + "/" + hex(kC) +
             "\n"},
        // In the order given, the first line of a hash winning across both;
        // --names replaces the list beside the archive.
        {{"list", "--names", "first.txt", "--names=second.txt", "game/x.vrk"},
         hex(kA) + "\nsub/B.BIN\nsub/c.bin\n"},
        {{"list", "game/x.vrk", "--names=second.txt", "--names", "first.txt"},
         hex(kA) + "\nSUB/b.bin\nSUB/c.bin\n"},
        {{"list", "--names", "names.txt", "game/x.vrk"},
         "00001505/a.txt\n" + hex(kSub) + "/" + hex(kB) + "\n" + hex(kSub) + "/" + hex(kC) + "\n"},
    };
    for (const auto& c : cases) {
        const auto result = list(c.args);
        EXPECT_EQ(result.exitCode, 0) << c.args[1];
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.standardOutput, c.paths) << c.args[1] << " " << c.args[2];
    }
}

TEST_F(VrkList, ANameListGivenButUnreadableListsNothing) {
    // The first list is readable and the second isn't. The run stops instead of listing with the
    // names it has, which would look like a complete answer.
    const auto result = list({"list", "--names", "first.txt", "--names", "missing.txt", "game/x.vrk"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError.rfind("vrk: missing.txt: can't read the name list: ", 0), 0u)
        << result.standardError;
}

TEST_F(VrkList, LongFormGivesTheTableAndCountsTheNamesUsed) {
    // The columns are index, offset, size, type, directory hash, name hash and path. The table
    // ends at 4 + 3 * 16 = 52, where the first data lie; 3 and 2 bytes later come 55 and 57. The
    // last entry starts right at the end of the file, which is fine for a size of 0.
    const auto result = list({"list", "-l", "game/x.vrk"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput,
              "0  52  3  text   00001505  " + hex(kA) + "  " + hex(kA) + "\n" +
              "1  55  2  data   " + hex(kSub) + "  " + hex(kB) + "  sub/b.bin\n" +
              "2  57  0  empty  " + hex(kSub) + "  " + hex(kC) + "  sub/" + hex(kC) + "\n");
    // The root's empty name counts as a name used.
    EXPECT_EQ(result.standardError, "vrk: named 2 of 2 directories and 1 of 3 file names\n");
}

TEST_F(VrkList, LongFormAlignsItsColumnsToTheWidestValue) {
    // Twelve entries, so that the index takes two digits; offsets of three
    // and ten digits, sizes of one to four; a PNG, JSON, and an entry whose
    // data lie past the end of the file, whose type is not known.
    std::vector<vrk::EntryFields> table;
    std::string data;
    // The data start after the count and twelve table rows of 16 bytes, at byte 196.
    const std::uint32_t start = 4 + 16 * 12;
    // The eight signature bytes are enough for the type to be recognised; the filler brings the
    // size to 2000, the widest value in its column.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1992, 'x');
    const std::string pieces[] = {png, "{\"a\": 1}", "\x01"};
    // The three pieces repeat. The offset is taken before the piece is added, so the first entries
    // lie at 196, 196 + 2000 = 2196 and 2196 + 8 = 2204. The name hashes count up from 100, which
    // is 64 in hex.
    for (std::uint32_t i = 0; i < 11; ++i) {
        const std::string& piece = pieces[i % 3];
        table.push_back({static_cast<std::uint32_t>(start + data.size()),
                         static_cast<std::uint32_t>(piece.size()), kRoot, 100 + i});
        data += piece;
    }
    // The offset fits 32 bits unsigned but not signed, so it would print as negative if it were
    // held in an int. Listing reads on past such an entry and still exits with 0.
    table.push_back({4000000000u, 7, kRoot, 111});
    ws.write("wide.vrk", e2e::rawArchive(12, table, data));
    const auto result = list({"list", "-l", "--no-names", "wide.vrk"});
    EXPECT_EQ(result.exitCode, 0);
    const auto lines = e2e::linesOf(result.standardOutput);
    // Stops the test if lines are missing, because fixed positions are read next.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " 0         196  2000  png   00001505  00000064  00001505/00000064");
    EXPECT_EQ(lines[1], " 1        2196     8  json  00001505  00000065  00001505/00000065");
    EXPECT_EQ(lines[2], " 2        2204     1  data  00001505  00000066  00001505/00000066");
    EXPECT_EQ(lines[11], "11  4000000000     7  -     00001505  0000006f  00001505/0000006f");
    // The last argument turns exceptions off: text that isn't JSON gives a discarded value, which
    // then fails the checks instead of ending the test with a throw.
    const auto json = nlohmann::json::parse(
        list({"list", "--json", "--no-names", "wide.vrk"}).standardOutput, nullptr, false);
    ASSERT_EQ(json.size(), 12u);
    EXPECT_EQ(json[0]["type"], "png");
    // The unknown type is null in JSON, where the long form shows a dash.
    EXPECT_TRUE(json[11]["type"].is_null());
}

TEST_F(VrkList, UnnamedListsTheEntriesWhosePathShowsAHexName) {
    struct Case {
        Args args;
        std::string listed;
    };
    // An entry is listed if any part of its path is in hex. The pattern sub then keeps what lies
    // in that directory. With second.txt both names in /sub are known, so a.txt alone remains.
    const Case cases[] = {
        {{"list", "--unnamed", "game/x.vrk"}, hex(kA) + "\nsub/" + hex(kC) + "\n"},
        {{"list", "--unnamed", "game/x.vrk", "sub"}, "sub/" + hex(kC) + "\n"},
        {{"list", "--unnamed", "--names", "second.txt", "game/x.vrk"}, hex(kA) + "\n"},
    };
    for (const Case& c : cases) {
        const auto result = list(c.args);
        EXPECT_EQ(result.exitCode, 0) << c.listed;
        EXPECT_EQ(result.standardOutput, c.listed);
    }
    // The counts cover the entries listed, not the whole archive: two entries in two directories,
    // both of them named, and neither file name known.
    const auto counted = list({"list", "-l", "--unnamed", "game/x.vrk"});
    EXPECT_EQ(counted.standardError, "vrk: named 2 of 2 directories and 0 of 2 file names\n");
}

// A name can be in the list, have the right hash and still be refused: /../up would leave the
// output tree, and 12345678 could be taken for a hash. The listing shows the same fallback as
// extraction.
TEST_F(VrkList, RefusedNamesShowAsTheHexNamesExtractWrites) {
    const vrk::NameHash up = vrk::hashName(u"/../up");
    ws.write("odd.vrk", e2e::packedArchive({{up, kA, "x"}, {kRoot, vrk::hashName(u"12345678"), "y"}}));
    ws.write("odd-names.txt", "/../up\na.txt\n12345678\n");
    const auto result = list({"list", "--long", "--names", "odd-names.txt", "odd.vrk"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.standardOutput.find("  " + hex(up) + "/a.txt\n"), std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("  00001505/" + hex(vrk::hashName(u"12345678")) + "\n"),
              std::string::npos);
    // Refused names don't count as used, so a.txt is the one file name counted. The root is
    // unnamed as well, because this list has no blank line.
    EXPECT_EQ(result.standardError, "vrk: named 0 of 2 directories and 1 of 2 file names\n");
}

TEST_F(VrkList, JsonReadsBackWithEveryField) {
    const auto result = list({"list", "--json", "game/x.vrk"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    const auto json = nlohmann::json::parse(result.standardOutput, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << result.standardOutput;
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 3u);
    // The whole object is compared, so a field too many fails as well as one missing; the order of
    // keys doesn't matter. The directory keeps its leading slash in dir, while path has none.
    EXPECT_EQ(json[1], (nlohmann::json{{"index", 1},
                                       {"offset", 55},
                                       {"size", 2},
                                       {"type", "data"},
                                       {"dirHash", hex(kSub)},
                                       {"nameHash", hex(kB)},
                                       {"dir", "/sub"},
                                       {"name", "b.bin"},
                                       {"path", "sub/b.bin"}}));
    // An empty string means the root is named, by its empty name. A name that isn't known is null
    // instead, so a reader can tell the two apart, and path still gives the hex form.
    EXPECT_EQ(json[0]["dir"], "");
    EXPECT_TRUE(json[0]["name"].is_null());
    EXPECT_EQ(json[0]["path"], hex(kA));
    EXPECT_TRUE(json[2]["name"].is_null());

    // Four zero bytes are a count of 0, a valid archive; the output must then be an empty array,
    // not empty text.
    ws.write("empty.vrk", std::string(4, '\0'));
    const auto empty = list({"list", "--json", "empty.vrk"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(empty.standardOutput, nullptr, false), nlohmann::json::array());
}

TEST_F(VrkList, PatternsChooseTheEntriesOfEveryForm) {
    // The long form counts the names of the entries listed.
    const auto long_ = list({"list", "-l", "game/x.vrk", "sub"});
    EXPECT_EQ(long_.exitCode, 0);
    EXPECT_EQ(long_.standardOutput, "1  55  2  data   " + hex(kSub) + "  " + hex(kB) +
                                        "  sub/b.bin\n" + "2  57  0  empty  " + hex(kSub) + "  " +
                                        hex(kC) + "  sub/" + hex(kC) + "\n");
    EXPECT_EQ(long_.standardError, "vrk: named 1 of 1 directories and 1 of 2 file names\n");

    // JSON stays one array when the first entry is not listed, and when
    // none is.
    const auto json = list({"list", "--json", "game/x.vrk", "*.bin"});
    EXPECT_EQ(json.exitCode, 0);
    const auto parsed = nlohmann::json::parse(json.standardOutput, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json.standardOutput;
    ASSERT_EQ(parsed.size(), 1u);
    // The index is the position in the table, not in the output, so the single element still says
    // 1.
    EXPECT_EQ(parsed[0]["index"], 1);

    // The exit code and the error report the failed pattern, yet standard output remains JSON that
    // a script can parse.
    const auto none = list({"list", "--json", "game/x.vrk", "nothing"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(none.standardOutput, nullptr, false), nlohmann::json::array());
    EXPECT_EQ(none.standardError, "vrk: nothing: no entry matches\n");
}

#ifndef _WIN32
// Windows names are UTF-16: a list there cannot give bytes that are not text.
TEST_F(VrkList, JsonShowsBytesThatAreNotUtf8AsReplacementCharacters) {
    // The byte E9 followed by a dot is not valid UTF-8.
    const std::string latin1 = "caf\xE9.txt";
    // The entry is hashed from a lone surrogate, 0xDC00 + 0xE9 = 0xDCE9, which is how a byte that
    // can't be decoded enters a name's hash. The list's line must produce the same hash for the
    // name to be found.
    ws.write("l1.vrk", e2e::packedArchive({{kRoot, vrk::hashName(u"caf\xDCE9.txt"), "x"}}));
    ws.write("l1.txt", "\n" + latin1 + "\n");
    const auto json = list({"list", "--json", "--names", "l1.txt", "l1.vrk"});
    EXPECT_EQ(json.exitCode, 0);
    const auto parsed = nlohmann::json::parse(json.standardOutput, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json.standardOutput;
    // The bytes EF BF BD are U+FFFD in UTF-8, standing in for the one bad byte. The name can't be
    // turned back into its hash from this text, so nameHash remains the reliable key.
    EXPECT_EQ(parsed[0]["name"], "caf\xEF\xBF\xBD.txt");
    EXPECT_EQ(parsed[0]["nameHash"], hex(vrk::hashName(u"caf\xDCE9.txt")));
    // The plain listing shows the byte as an escape.
    EXPECT_EQ(list({"list", "--names", "l1.txt", "l1.vrk"}).standardOutput, "caf\\xE9.txt\n");
}
#endif

TEST_F(VrkList, AFileWhoseTableCannotFitItByFarIsNotAnArchive) {
    // The count claims more entries than the file has bytes: something
    // else entirely. Fewer, and it is an archive cut short.
    const std::string count1000("\0\0\x03\xE8", 4);
    struct Case {
        std::string bytes;
        std::string error;
    };
    const std::string deb = "!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n";
    // The limit is one byte per claimed entry. With 995 bytes of filler the file has 999 bytes,
    // fewer than 1000 entries, so it is foreign; one byte more and it counts as damaged, with a
    // table due to end at 4 + 16 * 1000 = 16004. The last case needs 4 + 2 * 16 = 36 bytes and has
    // 20.
    const Case cases[] = {
        {deb, "not a vrk archive: its first 4 bytes read as a count of 557605234 entries, more "
              "than its " + std::to_string(deb.size()) + " bytes could hold"},
        {count1000 + std::string(995, 'x'),
         "not a vrk archive: its first 4 bytes read as a count of 1000 entries, more than its "
         "999 bytes could hold"},
        {count1000 + std::string(996, 'x'),
         "damaged: the table of 1000 entries ends at byte 16004 but the file is 1000 bytes long"},
        {e2e::packedArchive({{kRoot, kA, "abc"}, {kSub, kB, "de"}}).substr(0, 20),
         "damaged: the table of 2 entries ends at byte 36 but the file is 20 bytes long"},
    };
    for (const Case& c : cases) {
        ws.write("file.vrk", c.bytes);
        // Both commands must refuse the file with the same words and print nothing else.
        for (const char* command : {"list", "extract"}) {
            const auto result = list({command, "file.vrk"});
            EXPECT_EQ(result.exitCode, 1) << command;
            EXPECT_EQ(result.standardOutput, "") << command;
            EXPECT_EQ(result.standardError, "vrk: file.vrk: " + c.error + "\n") << command;
        }
        // The extract run before this must fail before it makes its output directory.
        EXPECT_FALSE(ws.exists("file.vrk.out"));
        // check reports a damaged table as its finding, and refuses what is
        // no archive.
        const bool foreign = c.error.rfind("not a vrk archive", 0) == 0;
        const auto checked = list({"check", "file.vrk"});
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_EQ(checked.standardError, foreign ? "vrk: file.vrk: " + c.error + "\n" : "");
        // For a damaged archive the finding must be the very first thing on standard output; for a
        // foreign file it must not appear at all.
        EXPECT_EQ(checked.standardOutput.find("table: error"),
                  foreign ? std::string::npos : std::size_t{0});
    }
}

TEST_F(VrkList, ArchivesThatCannotBeReadAreOneError) {
    ws.write("short.vrk", std::string("\0\0\0\x05", 4));
    // A file that doesn't exist, one that claims 5 entries in 4 bytes, and a directory. The
    // reasons differ, so just the prefix with the name is compared, along with there being a
    // single line.
    for (const char* archive : {"missing.vrk", "short.vrk", "game"}) {
        const auto result = list({"list", archive});
        EXPECT_EQ(result.exitCode, 1) << archive;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError.rfind(std::string("vrk: ") + archive + ": ", 0), 0u)
            << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
    }
}

}  // namespace
