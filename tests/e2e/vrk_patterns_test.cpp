// The one rule by which patterns choose entries, run through every command
// that takes them, on one archive: each command must choose the same
// entries for the same patterns, and fail for a pattern that chose nothing,
// saying what it comes near.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using e2e::hex;

using Args = std::vector<std::string>;
using Files = std::vector<std::string>;

vrk::NameHash h(std::u16string_view text) { return vrk::hashName(text); }

// A command run with patterns: what it chose, as listed paths.
struct Chooser {
    const char* command;
    bool inTableOrder;  // else sorted
    bool allOrNothing;  // a pattern that chose nothing: nothing is done
    int failure;        // the exit status for a pattern that chose nothing
    std::function<Files(const e2e::Workspace&, const Args&, platform::ProcessResult&)> run;
};

platform::ProcessResult vrk(const e2e::Workspace& ws, const Args& args) {
    return ws.run(e2e::vrkPath(), "bin/vrk", args);
}

Args withPatterns(Args args, const Args& patterns) {
    args.insert(args.end(), patterns.begin(), patterns.end());
    return args;
}

const Chooser kChoosers[] = {
    {"list", true, false, 1,
     [](const e2e::Workspace& ws, const Args& patterns, platform::ProcessResult& result) {
         result = vrk(ws, withPatterns({"list", "game.vrk"}, patterns));
         return e2e::linesOf(result.standardOutput);
     }},
    {"extract", false, false, 1,
     [](const e2e::Workspace& ws, const Args& patterns, platform::ProcessResult& result) {
         std::filesystem::remove_all(ws.path("out"));
         result = vrk(ws, withPatterns({"extract", "game.vrk", "-C", "out"}, patterns));
         return ws.files("out");
     }},
    // What rm took out: the entries missing from the archive it wrote.
    {"rm", true, true, 1,
     [](const e2e::Workspace& ws, const Args& patterns, platform::ProcessResult& result) {
         const std::string before = ws.read("game.vrk");
         ws.write("edited.vrk", before);
         result = vrk(ws, withPatterns({"rm", "edited.vrk"}, patterns));
         if (result.exitCode == 0) {
             // Its summary is not part of what the table expects.
             const auto summaryStart = result.standardError.rfind("vrk: ", result.standardError.size() - 1);
             result.standardError.erase(summaryStart);
         } else {
             EXPECT_EQ(ws.read("edited.vrk"), before) << "rm wrote after an error";
         }
         const Files all = e2e::linesOf(vrk(ws, {"list", "game.vrk"}).standardOutput);
         const Files kept = e2e::linesOf(vrk(ws, {"list", "edited.vrk"}).standardOutput);
         Files removed;
         for (const auto& path : all)
             if (std::find(kept.begin(), kept.end(), path) == kept.end()) removed.push_back(path);
         return removed;
     }},
    // What diff compared: the "-" lines against an empty archive.
    {"diff", false, false, 2,
     [](const e2e::Workspace& ws, const Args& patterns, platform::ProcessResult& result) {
         ws.write("empty.vrk", std::string(4, '\0'));
         result = vrk(ws, withPatterns({"diff", "game.vrk", "empty.vrk"}, patterns));
         Files compared;
         for (const auto& line : e2e::linesOf(result.standardOutput)) {
             EXPECT_EQ(line.rfind("- ", 0), 0u) << line;
             compared.push_back(line.substr(2));
         }
         // Differing is no failure here.
         if (result.exitCode == 1) result.exitCode = 0;
         return compared;
     }},
};

// A command's stderr for the lines given without their "vrk: ".
std::string errorLines(const Args& lines) {
    std::string text;
    for (const auto& line : lines) text += "vrk: " + line + "\n";
    return text;
}

class VrkPatterns : public ::testing::Test {
protected:
    VrkPatterns() {
        ws.write("game.vrk", e2e::packedArchive({
                                 {0x1505, h(u"readme.txt"), "readme"},
                                 {h(u"/data/maps"), h(u"level1.bin"), "L1"},
                                 {h(u"/data/maps"), h(u"level2.bin"), "L2"},
                                 {h(u"/data"), h(u"Level10.BIN"), "L10"},
                                 {h(u"/sounds"), h(u"click.wav"), "click"},
                                 {h(u"/data/sounds"), h(u"boom.wav"), "boom"},
                                 {0x1505, h(u"a"), "a"},
                                 {0x1505, h(u"b"), "b"},
                                 {0x1505, h(u","), ","},
                                 {0x1505, h(u"c"), "c"},
                                 {h(u"/data/maps"), h(u"secret.bin"), "unnamed"},
                             }));
        ws.write("names.txt",
                 "\n/data/maps\n/data\n/data/sounds\nreadme.txt\nlevel1.bin\nlevel2.bin\n"
                 "Level10.BIN\nclick.wav\nboom.wav\na\nb\n,\nc\n");
    }

    const std::string sounds = hex(h(u"/sounds"));
    const std::string secret = hex(h(u"secret.bin"));
    e2e::Workspace ws;
};

TEST_F(VrkPatterns, EveryCommandChoosesByTheOneRule) {
    struct Case {
        Args patterns;
        Files chosen;      // in table order
        Args unmatched{};  // the error lines for patterns that chose nothing
    };
    const Files all = {"readme.txt",     "data/maps/level1.bin", "data/maps/level2.bin",
                       "data/Level10.BIN", sounds + "/click.wav", "data/sounds/boom.wav",
                       "a",              "b",                    ",",
                       "c",              "data/maps/" + secret};
    const Case cases[] = {
        {{}, all},
        {{"*"}, all},
        // No separator: the last component at any depth, a directory with
        // all below it; ASCII case ignored.
        {{"*.wav"}, {sounds + "/click.wav", "data/sounds/boom.wav"}},
        {{"README.TXT"}, {"readme.txt"}},
        {{"sounds"}, {"data/sounds/boom.wav"}},
        {{"sounds/"}, {"data/sounds/boom.wav"}},
        {{"LEVEL1*"}, {"data/maps/level1.bin", "data/Level10.BIN"}},
        {{"r**.txt"}, {"readme.txt"}},
        // A separator: from the root.
        {{"/readme.txt"}, {"readme.txt"}},
        {{"data/sounds"}, {"data/sounds/boom.wav"}},
        {{"data/*"},
         {"data/maps/level1.bin", "data/maps/level2.bin", "data/Level10.BIN",
          "data/sounds/boom.wav", "data/maps/" + secret}},
        {{"data/*.bin"}, {"data/Level10.BIN"}},
        {{"**/maps/*"}, {"data/maps/level1.bin", "data/maps/level2.bin", "data/maps/" + secret}},
        {{"data/**/level?.bin"}, {"data/maps/level1.bin", "data/maps/level2.bin"}},
        // Hex names are matched as they are listed.
        {{sounds + "/*"}, {sounds + "/click.wav"}},
        {{"data/maps/" + secret}, {"data/maps/" + secret}},
        // Classes, each argument one pattern as it was given.
        {{"[a,b]"}, {"a", "b", ","}},
        {{"[!a,b]"}, {"c"}},
        // Several: every entry any of them chooses, once, in table order.
        {{"*.wav", "README.txt", "data/sounds/*"},
         {"readme.txt", sounds + "/click.wav", "data/sounds/boom.wav"}},
        // A backslash separates where the file system takes it so, else escapes.
#ifdef _WIN32
        {{"data\\sounds\\*"}, {"data/sounds/boom.wav"}},
        {{"r\\eadme.txt"}, {}, {"r\\eadme.txt: no entry matches; did you mean readme.txt?"}},
#else
        {{"r\\eadme.txt"}, {"readme.txt"}},
#endif
        // Patterns that choose nothing are errors after the others.
        {{"[]"}, {}, {"[]: no entry matches"}},
        {{"readme.txt/", "maps/*.bin", "c"},
         {"c"},
         {"readme.txt/: no entry matches; did you mean readme.txt?",
          "maps/*.bin: no entry matches; **/maps/*.bin would match data/maps/level1.bin and 1 more"}},
    };
    for (const Chooser& chooser : kChoosers) {
        for (const auto& c : cases) {
            if (c.patterns.empty() && std::string(chooser.command) == "rm") continue;  // rm needs one
            std::string shown = chooser.command;
            for (const auto& pattern : c.patterns) shown += " '" + pattern + "'";
            platform::ProcessResult result;
            const Files chosen = chooser.run(ws, c.patterns, result);
            Files expected = chooser.allOrNothing && !c.unmatched.empty() ? Files{} : c.chosen;
            if (!chooser.inTableOrder) std::sort(expected.begin(), expected.end());
            EXPECT_EQ(chosen, expected) << shown;
            EXPECT_EQ(result.standardError, errorLines(c.unmatched)) << shown;
            EXPECT_EQ(result.exitCode, c.unmatched.empty() ? 0 : chooser.failure) << shown;
        }
    }
}

TEST_F(VrkPatterns, APatternThatChoosesNothingIsToldWhatItComesNear) {
    struct Case {
        std::string pattern;
        std::string error;  // without "vrk: "
    };
    const Case cases[] = {
        // The nearest paths, an edit or two away for the pattern's length:
        // a letter dropped, added, changed or two swapped; case ignored.
        {"levl1.bin", "levl1.bin: no entry matches; did you mean data/maps/level1.bin?"},
        {"REDME.TXT", "REDME.TXT: no entry matches; did you mean readme.txt?"},
        {"boom.wva", "boom.wva: no entry matches; did you mean data/sounds/boom.wav?"},
        {"lvel*",
         "lvel*: no entry matches; did you mean data/maps/level1.bin, data/maps/level2.bin or "
         "data/Level10.BIN?"},
        // A directory is named as such.
        {"sonds", "sonds: no entry matches; did you mean data/sounds?"},
        {"data/mpas", "data/mpas: no entry matches; did you mean data/maps?"},
        // A pattern with a separator starts at the root; the form that
        // would find it further down is named.
        {"maps/level2.bin",
         "maps/level2.bin: no entry matches; **/maps/level2.bin would match data/maps/level2.bin"},
        {"/maps/*.bin",
         "/maps/*.bin: no entry matches; **/maps/*.bin would match data/maps/level1.bin and 1 more"},
        // Nothing near, or too short to tell.
        {"xyzzy.txt", "xyzzy.txt: no entry matches"},
        {"ab", "ab: no entry matches"},
        {"", "'': no entry matches: the empty pattern selects nothing"},
    };
    for (const Chooser& chooser : kChoosers) {
        for (const auto& c : cases) {
            const std::string shown = std::string(chooser.command) + " '" + c.pattern + "'";
            platform::ProcessResult result;
            const Files chosen = chooser.run(ws, {c.pattern}, result);
            EXPECT_EQ(chosen, Files{}) << shown;
            EXPECT_EQ(result.standardError, errorLines({c.error})) << shown;
            EXPECT_EQ(result.exitCode, chooser.failure) << shown;
        }
    }
}

TEST(VrkEmptyPattern, SelectsNothingWhateverTheListedPathsHold) {
    // The name list that create writes names the root directory with the
    // empty line; a file whose name hash is the empty name's is then listed
    // with a path that ends in "/".
    e2e::Workspace ws;
    const std::string archive = e2e::packedArchive({
        {h(u"/data"), h(u""), "empty name"},
        {0x1505, h(u"readme.txt"), "readme"},
    });
    ws.write("game.vrk", archive);
    ws.write("names.txt", "\n/data\nreadme.txt\n");
    ws.write("empty.vrk", std::string(4, '\0'));
    ASSERT_EQ(vrk(ws, {"list", "game.vrk"}).standardOutput, "data/\nreadme.txt\n");
    const std::string error = "vrk: '': no entry matches: the empty pattern selects nothing\n";
    struct Case {
        Args args;
        int exitCode;
    };
    const Case cases[] = {
        {{"list", "game.vrk", ""}, 1},
        {{"rm", "game.vrk", ""}, 1},
        {{"extract", "game.vrk", "", "-O"}, 1},
        {{"diff", "game.vrk", "empty.vrk", ""}, 2},
    };
    for (const Case& c : cases) {
        const auto result = vrk(ws, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0];
        EXPECT_EQ(result.standardOutput, "") << c.args[0];
        EXPECT_EQ(result.standardError, error) << c.args[0];
        EXPECT_EQ(ws.read("game.vrk"), archive) << c.args[0];
    }
}

}  // namespace
