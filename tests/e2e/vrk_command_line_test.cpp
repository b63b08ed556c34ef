// vrk's command line: usage errors, help, version, and vrk hash.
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

TEST(VrkCommandLine, UsageErrorsExitTwoWithOneLineAndTheUsage) {
    e2e::Workspace ws;
    ws.write("a.vrk", e2e::twoEntryArchive());
    const Args cases[] = {
        {},
        {"bogus"},
        {"--bogus"},
        {"-x", "list", "a.vrk"},
        {"list"},
        {"list", "-x", "a.vrk"},
        {"check", "a.vrk", "extra"},
        {"list", "--json", "-l", "a.vrk"},
        {"list", "--names"},
        {"list", "--no-names", "--names", "n.txt", "a.vrk"},
        {"extract", "a.vrk", "-C"},
        {"extract", "a.vrk", "-O", "-C", "out"},
        {"extract", "a.vrk", "-O", "--flat"},
        {"extract", "a.vrk", "-C", "x", "-C", "y"},
        {"create", "new.vrk"},
        {"check"},
        {"hash"},
        {"help", "bogus"},
        {"help", "list", "extract"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& arg : args) shown += " " + arg;
        const auto result = vrk(ws, args);
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_EQ(result.standardOutput, "") << shown;
        EXPECT_EQ(result.standardError.rfind("vrk: ", 0), 0u) << shown << ": " << result.standardError;
        EXPECT_NE(result.standardError.find("\nusage: vrk "), std::string::npos) << shown;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 2)
            << shown << ": " << result.standardError;
    }
    // Nothing was created by any of them.
    EXPECT_EQ(ws.files("."), (std::vector<std::string>{"a.vrk", e2e::programFile("bin/vrk")}));
}

TEST(VrkCommandLine, HelpAndVersionGoToStandardOutput) {
    e2e::Workspace ws;
    struct Case {
        Args args;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--help"}, "extract"},
        {{"-h"}, "create"},
        {{"help"}, "check"},
        {{"help", "list"}, "--json"},
        {{"list", "--help"}, "--json"},
        {{"extract", "-h"}, "--to-stdout"},
        {{"help", "create"}, "--verbose"},
        {{"check", "--help"}, "ARCHIVE"},
        {{"hash", "--help"}, "TEXT"},
    };
    for (const auto& c : cases) {
        const auto result = vrk(ws, c.args);
        EXPECT_EQ(result.exitCode, 0) << c.args.front();
        EXPECT_EQ(result.standardError, "");
        EXPECT_NE(result.standardOutput.find(c.mentions), std::string::npos) << result.standardOutput;
    }
    const auto version = vrk(ws, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.standardOutput, "vrk " VRK_VERSION "\n");
}

TEST(VrkHash, PrintsTheHashAListLineWouldGive) {
    e2e::Workspace ws;
    const auto result = vrk(ws, {"hash", "", "/data/maps", "LEVEL1.BIN", "level1.bin\t", "0000abcd"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    // The root, a directory, letter case ignored, a trailing control
    // character dropped, and a hex-looking text hashed as text, as a list
    // line is.
    EXPECT_EQ(result.standardOutput,
              "00001505  \n"
              "c0642eee  /data/maps\n"
              "23cc8355  LEVEL1.BIN\n"
              "23cc8355  level1.bin\\x09\n"
              "aa89ad8f  0000abcd\n");
}

TEST(VrkHash, WarnsAboutTextsNoListLineHolds) {
    e2e::Workspace ws;
    const std::string longName(256, 'x');
    const auto result = vrk(ws, {"hash", std::string(255, 'x'), longName});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(std::count(result.standardOutput.begin(), result.standardOutput.end(), '\n'), 2);
    EXPECT_EQ(result.standardError.rfind("vrk: warning: " + longName + " is longer than the 255", 0), 0u)
        << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
}

}  // namespace
