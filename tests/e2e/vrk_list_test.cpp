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

class VrkList : public ::testing::Test {
protected:
    VrkList() {
        // The archive lies in a folder of its own, with a names.txt beside
        // it; the working directory's names.txt is not the one beside it.
        ws.write("game/x.vrk", e2e::packedArchive({{kRoot, kA, "abc"},
                                                   {kSub, kB, "\x01\x02"},
                                                   {kSub, kC, ""}}));
        ws.write("game/names.txt", "\n/sub\nb.bin\n");
        ws.write("names.txt", "a.txt\n");
        ws.write("first.txt", "/sub\nB.BIN\n");
        ws.write("second.txt", "\n/SUB\nb.bin\nc.bin\n");
    }
    platform::ProcessResult list(const Args& args) {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }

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
    const auto result = list({"list", "--names", "first.txt", "--names", "missing.txt", "game/x.vrk"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError.rfind("vrk: missing.txt: can't read the name list: ", 0), 0u)
        << result.standardError;
}

TEST_F(VrkList, LongFormGivesTheTableAndCountsTheNamesUsed) {
    const auto result = list({"list", "-l", "game/x.vrk"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput,
              "0  52  3  00001505  " + hex(kA) + "  " + hex(kA) + "\n" +
              "1  55  2  " + hex(kSub) + "  " + hex(kB) + "  sub/b.bin\n" +
              "2  57  0  " + hex(kSub) + "  " + hex(kC) + "  sub/" + hex(kC) + "\n");
    // The root's empty name counts as a name used.
    EXPECT_EQ(result.standardError, "vrk: named 2 of 2 directories and 1 of 3 file names\n");
}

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
    EXPECT_EQ(json[1], (nlohmann::json{{"index", 1},
                                       {"offset", 55},
                                       {"size", 2},
                                       {"dirHash", hex(kSub)},
                                       {"nameHash", hex(kB)},
                                       {"dir", "/sub"},
                                       {"name", "b.bin"},
                                       {"path", "sub/b.bin"}}));
    EXPECT_EQ(json[0]["dir"], "");
    EXPECT_TRUE(json[0]["name"].is_null());
    EXPECT_EQ(json[0]["path"], hex(kA));
    EXPECT_TRUE(json[2]["name"].is_null());

    ws.write("empty.vrk", std::string(4, '\0'));
    const auto empty = list({"list", "--json", "empty.vrk"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(empty.standardOutput, nullptr, false), nlohmann::json::array());
}

TEST_F(VrkList, PatternsChooseTheEntriesOfEveryForm) {
    // The long form counts the names of the entries listed.
    const auto long_ = list({"list", "-l", "game/x.vrk", "sub"});
    EXPECT_EQ(long_.exitCode, 0);
    EXPECT_EQ(long_.standardOutput, "1  55  2  " + hex(kSub) + "  " + hex(kB) + "  sub/b.bin\n" +
                                        "2  57  0  " + hex(kSub) + "  " + hex(kC) + "  sub/" +
                                        hex(kC) + "\n");
    EXPECT_EQ(long_.standardError, "vrk: named 1 of 1 directories and 1 of 2 file names\n");

    // JSON stays one array when the first entry is not listed, and when
    // none is.
    const auto json = list({"list", "--json", "game/x.vrk", "*.bin"});
    EXPECT_EQ(json.exitCode, 0);
    const auto parsed = nlohmann::json::parse(json.standardOutput, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json.standardOutput;
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]["index"], 1);

    const auto none = list({"list", "--json", "game/x.vrk", "nothing"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(none.standardOutput, nullptr, false), nlohmann::json::array());
    EXPECT_EQ(none.standardError, "vrk: nothing: no entry matches\n");
}

#ifndef _WIN32
// Windows names are UTF-16: a list there cannot give bytes that are not text.
TEST_F(VrkList, JsonShowsBytesThatAreNotUtf8AsReplacementCharacters) {
    const std::string latin1 = "caf\xE9.txt";
    ws.write("l1.vrk", e2e::packedArchive({{kRoot, vrk::hashName(u"caf\xDCE9.txt"), "x"}}));
    ws.write("l1.txt", "\n" + latin1 + "\n");
    const auto json = list({"list", "--json", "--names", "l1.txt", "l1.vrk"});
    EXPECT_EQ(json.exitCode, 0);
    const auto parsed = nlohmann::json::parse(json.standardOutput, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json.standardOutput;
    EXPECT_EQ(parsed[0]["name"], "caf\xEF\xBF\xBD.txt");
    EXPECT_EQ(parsed[0]["nameHash"], hex(vrk::hashName(u"caf\xDCE9.txt")));
    // The plain listing shows the byte as an escape.
    EXPECT_EQ(list({"list", "--names", "l1.txt", "l1.vrk"}).standardOutput, "caf\\xE9.txt\n");
}
#endif

TEST_F(VrkList, ArchivesThatCannotBeReadAreOneError) {
    ws.write("short.vrk", std::string("\0\0\0\x05", 4));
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
