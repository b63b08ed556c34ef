// vrkunpack run as a process in a fresh working directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using e2e::hex;
using e2e::linesOf;

using e2e::EntrySpec;
using e2e::Workspace;
using Files = std::vector<std::string>;

// The program lives in bin/, so a names.txt there is the one it reads.
constexpr const char* kProgram = "bin/vrkunpack";

class Unpack : public ::testing::Test {
protected:
    platform::ProcessResult unpack(const std::vector<std::string>& args = {}) {
        return ws.run(e2e::unpackerPath(), kProgram, args);
    }
    void expectQuietSuccess(const platform::ProcessResult& result) {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
    }
    Workspace ws;
};

// Every line of stderr is one "vrkunpack: " line.
void expectDiagnostics(const std::string& standardError, std::size_t count) {
    const auto lines = linesOf(standardError);
    EXPECT_EQ(lines.size(), count) << standardError;
    for (const auto& line : lines) EXPECT_EQ(line.rfind("vrkunpack: ", 0), 0u) << line;
    EXPECT_TRUE(standardError.empty() || standardError.back() == '\n');
}

TEST_F(Unpack, WithoutAnArchiveSaysSoAndCreatesNothing) {
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 23);
    EXPECT_EQ(result.standardOutput, "can't open archive.vrk\n");
    expectDiagnostics(result.standardError, 1);
    EXPECT_NE(result.standardError.find("archive.vrk"), std::string::npos);
    EXPECT_FALSE(ws.exists("archive.vrk.out"));
}

TEST_F(Unpack, ADirectoryInPlaceOfTheArchiveCannotBeOpened) {
    ws.write("archive.vrk/x", "");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 23);
    EXPECT_EQ(result.standardOutput, "can't open archive.vrk\n");
}

TEST_F(Unpack, UnlistedHashesBecomeHexNames) {
    ws.write("archive.vrk", e2e::twoEntryArchive());
    expectQuietSuccess(unpack());
    EXPECT_EQ(ws.files(), (Files{"00001505/0ef57fd4", "7c78cdfe/0f0749ce"}));
    EXPECT_EQ(ws.read("archive.vrk.out/00001505/0ef57fd4"), "abc");
    EXPECT_EQ(ws.read("archive.vrk.out/7c78cdfe/0f0749ce"), "\x01\x02");
}

TEST_F(Unpack, ListedNamesAreUsed) {
    ws.write("archive.vrk", e2e::twoEntryArchive());
    ws.write("bin/names.txt", "\n/sub\r\na.txt\nB.BIN");
    expectQuietSuccess(unpack());
    EXPECT_EQ(ws.files(), (Files{"a.txt", "sub/B.BIN"}));
    EXPECT_EQ(ws.read("archive.vrk.out/a.txt"), "abc");
}

TEST_F(Unpack, AnyArgumentMeansFlat) {
    ws.write("archive.vrk", e2e::twoEntryArchive());
    for (const std::vector<std::string>& args : {std::vector<std::string>{""}, {"x", "y"}}) {
        expectQuietSuccess(unpack(args));
        EXPECT_EQ(ws.files(), (Files{"00001505%0ef57fd4", "7c78cdfe%0f0749ce"}));
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
    }
    ws.write("bin/names.txt", "\n/sub\na.txt\nB.BIN\n");
    expectQuietSuccess(unpack({"flat"}));
    EXPECT_EQ(ws.files(), (Files{"a.txt", "sub%B.BIN"}));
}

TEST_F(Unpack, NameListFoundThroughTheProgramPath) {
    // Started through a bare name the list is looked for in the working
    // directory; through a path, beside the program.
    ws.write("archive.vrk", e2e::twoEntryArchive());
    ws.write("names.txt", "a.txt\n");
    ws.write("deep/er/names.txt", "B.BIN\n");
    const auto result = ws.run(e2e::unpackerPath(), "deep/er/vrkunpack");
    expectQuietSuccess(result);
    EXPECT_EQ(ws.files(), (Files{"00001505/0ef57fd4", "7c78cdfe/B.BIN"}));
}

// A names.txt only in the working directory is easily taken for the one
// read: a warning says where the list is looked for, and the run is as
// without it.
TEST_F(Unpack, AListOnlyInTheWorkingDirectoryIsPointedOut) {
    ws.write("archive.vrk", e2e::twoEntryArchive());
    struct Case {
        const char* program;
        bool listHere, listBeside;
        Files extracted;
        std::string warning;
    };
    const std::string warning = "vrkunpack: warning: names.txt in the working directory is not "
                                "read: the list is read from beside the program, as ";
    const Case cases[] = {
        {"bin/vrkunpack", true, false, {"00001505/0ef57fd4", "7c78cdfe/0f0749ce"},
#ifdef _WIN32
         warning + "bin\\names.txt\n"},
#else
         warning + "bin/names.txt\n"},
#endif
        {"bin/vrkunpack", true, true, {"00001505/0ef57fd4", "sub/0f0749ce"}, ""},
        {"bin/vrkunpack", false, false, {"00001505/0ef57fd4", "7c78cdfe/0f0749ce"}, ""},
        // Started by its bare name, it reads the working directory's list.
        {"vrkunpack", true, false, {"00001505/a.txt", "7c78cdfe/0f0749ce"}, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        std::filesystem::remove(ws.path("names.txt"));
        std::filesystem::remove(ws.path("bin/names.txt"));
        if (c.listHere) ws.write("names.txt", "a.txt\n");
        if (c.listBeside) ws.write("bin/names.txt", "/sub\n");
        const auto result = ws.run(e2e::unpackerPath(), c.program);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, c.warning) << c.program;
        EXPECT_EQ(ws.files(), c.extracted) << c.program;
    }
}

TEST_F(Unpack, EmptyArchiveCreatesNothing) {
    ws.write("archive.vrk", std::string(4, '\0'));
    expectQuietSuccess(unpack());
    EXPECT_FALSE(ws.exists("archive.vrk.out"));
}

TEST_F(Unpack, AnOutputTreeThatCannotBeMadeIsOneErrorAndNothingElse) {
    ws.write("archive.vrk", e2e::twoEntryArchive());
    ws.write("archive.vrk.out", "a file");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    expectDiagnostics(result.standardError, 1);
    EXPECT_EQ(result.standardError.rfind("vrkunpack: can't create directory archive.vrk.out: ", 0), 0u)
        << result.standardError;
    EXPECT_NE(result.standardError.find("; nothing extracted\n"), std::string::npos);
    EXPECT_EQ(ws.read("archive.vrk.out"), "a file");
}

TEST_F(Unpack, RootAndOddDirectoryNames) {
    // "//x" would pack back as "/x": its hex name stands in, with a warning.
    const vrk::NameHash doubleSlash = vrk::hashName(u"//x");
    ws.write("archive.vrk", e2e::packedArchive({
                                {0x1505, 0x11111111, "root"},
                                {doubleSlash, 0x22222222, "double"},
                                {vrk::hashName(u"/a/b"), vrk::hashName(u"c.bin"), "deep"},
                                {0, 0, ""},
                            }));
    ws.write("bin/names.txt", "\n//x\n/a/b\nc.bin\n");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 0);
    expectDiagnostics(result.standardError, 1);
    EXPECT_EQ(ws.files(), (Files{"00000000/00000000", hex(doubleSlash) + "/22222222", "11111111",
                                 "a/b/c.bin"}));
    EXPECT_EQ(ws.read("archive.vrk.out/00000000/00000000"), "");
    EXPECT_EQ(ws.read("archive.vrk.out/a/b/c.bin"), "deep");
}

TEST_F(Unpack, ReadsEachEntryFromItsOwnOffset) {
    // Data out of table order, shared between entries, and an empty entry
    // pointing past the end of the file.
    const std::string data = "0123456789";
    ws.write("archive.vrk", e2e::rawArchive(4,
                                            {{4 + 64 + 5, 5, 1, 1},
                                             {4 + 64, 5, 1, 2},
                                             {4 + 64 + 3, 4, 1, 3},
                                             {0xFFFFFFFF, 0, 1, 4}},
                                            data));
    expectQuietSuccess(unpack());
    EXPECT_EQ(ws.read("archive.vrk.out/00000001/00000001"), "56789");
    EXPECT_EQ(ws.read("archive.vrk.out/00000001/00000002"), "01234");
    EXPECT_EQ(ws.read("archive.vrk.out/00000001/00000003"), "3456");
    EXPECT_EQ(ws.read("archive.vrk.out/00000001/00000004"), "");
}

TEST_F(Unpack, LaterEntryWithTheSamePathWins) {
    ws.write("archive.vrk", e2e::packedArchive({{7, 9, "first, longer"}, {7, 9, "second"}}));
    expectQuietSuccess(unpack());
    EXPECT_EQ(ws.read("archive.vrk.out/00000007/00000009"), "second");
}

TEST_F(Unpack, DamagedArchivesAreRefusedBeforeAnythingIsCreated) {
    // Every prefix of the 41-byte archive that cuts the count or the table.
    const std::string whole = e2e::twoEntryArchive();
    for (std::size_t length = 0; length < 36; ++length) {
        ws.write("archive.vrk", whole.substr(0, length));
        const auto result = unpack();
        EXPECT_EQ(result.exitCode, 1) << length;
        EXPECT_EQ(result.standardOutput, "");
        expectDiagnostics(result.standardError, 1);
        EXPECT_NE(result.standardError.find("archive.vrk: damaged"), std::string::npos);
        EXPECT_FALSE(ws.exists("archive.vrk.out")) << length;
    }
    // A count far beyond the file is refused without trying to hold its table.
    ws.write("archive.vrk", std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(unpack().exitCode, 1);
    EXPECT_FALSE(ws.exists("archive.vrk.out"));
}

TEST_F(Unpack, EntriesPastTheEndAreReportedAndSkipped) {
    // Prefixes that keep the table but cut the data: the entries whose data
    // are whole are extracted, the others are not written at all.
    const std::string whole = e2e::twoEntryArchive();
    struct Case {
        std::size_t length;
        Files extracted;
        std::size_t reported;
    };
    const Case cases[] = {
        {36, {}, 2},
        {38, {}, 2},
        {39, {"00001505/0ef57fd4"}, 1},
        {40, {"00001505/0ef57fd4"}, 1},
        {41, {"00001505/0ef57fd4", "7c78cdfe/0f0749ce"}, 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        ws.write("archive.vrk", whole.substr(0, c.length));
        const auto result = unpack();
        EXPECT_EQ(result.exitCode, c.reported ? 1 : 0) << c.length;
        EXPECT_EQ(ws.files(), c.extracted) << c.length;
        expectDiagnostics(result.standardError, c.reported);
    }
    // Offset plus size beyond 2^32 is past the end too, not wrapped around.
    ws.write("archive.vrk", e2e::rawArchive(1, {{0xFFFFFFF0, 0x20, 1, 1}}, "x"));
    const auto wrapped = unpack();
    EXPECT_EQ(wrapped.exitCode, 1);
    EXPECT_NE(wrapped.standardError.find("entry 0 (archive.vrk.out/00000001/00000001)"),
              std::string::npos);
}

TEST_F(Unpack, ListedNamesThatLeaveTheTreeAreReplacedByHexNames) {
    const vrk::NameHash upDir = vrk::hashName(u"/../..");
    const vrk::NameHash upFile = vrk::hashName(u"../escaped");
    ws.write("archive.vrk", e2e::packedArchive({{upDir, 5, "a"}, {6, upFile, "b"},
                                                {upDir, upFile, "c"}}));
    ws.write("bin/names.txt", "/../..\n../escaped\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"flat"}}) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        const auto result = unpack(args);
        EXPECT_EQ(result.exitCode, 0);
        expectDiagnostics(result.standardError, 2);  // once per name
        const std::string sep = args.empty() ? "/" : "%";
        const std::string dirHex = hex(upDir), fileHex = hex(upFile);
        EXPECT_EQ(ws.files(), (Files{"00000006" + sep + fileHex, dirHex + sep + "00000005",
                                     dirHex + sep + fileHex}));
        EXPECT_EQ(ws.files("."), (Files{"archive.vrk", "archive.vrk.out/00000006" + sep + fileHex,
                                        "archive.vrk.out/" + dirHex + sep + "00000005",
                                        "archive.vrk.out/" + dirHex + sep + fileHex,
                                        "bin/names.txt", e2e::programFile(kProgram)}));
    }
}

TEST_F(Unpack, RefusedPathsFallBackToHexNames) {
    // "data" is written as a file, so the directory /data cannot be made;
    // an empty listed file name leaves a path that ends in "/".
    const vrk::NameHash data = vrk::hashName(u"data");
    const vrk::NameHash dataDir = vrk::hashName(u"/data");
    ws.write("archive.vrk",
             e2e::packedArchive({{0x1505, data, "file"}, {dataDir, data, "inner"},
                                 {dataDir, 0x1505, "unnamed"}}));
    ws.write("bin/names.txt", "\ndata\n/data\n");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 0);
    expectDiagnostics(result.standardError, 2);
    const std::string hexDir = hex(dataDir) + "/";
    EXPECT_EQ(ws.files(), (Files{hexDir + "00001505", hexDir + hex(data), "data"}));
    EXPECT_EQ(ws.read("archive.vrk.out/data"), "file");
    EXPECT_EQ(ws.read("archive.vrk.out/" + hexDir + hex(data)), "inner");
    EXPECT_EQ(ws.read("archive.vrk.out/" + hexDir + "00001505"), "unnamed");
}

TEST_F(Unpack, WhenTheFallbackFailsTooTheEntryIsAnErrorAndTheRunGoesOn) {
    // A file stands where the hex directory must go as well.
    ws.write("archive.vrk", e2e::packedArchive({{7, 1, "x"}, {8, 2, "y"}}));
    ws.write("archive.vrk.out/00000007", "in the way");
    const auto result = unpack();
    EXPECT_EQ(result.exitCode, 1);
    expectDiagnostics(result.standardError, 1);
    EXPECT_NE(result.standardError.find("entry 0 (archive.vrk.out/00000007/00000001)"),
              std::string::npos);
    EXPECT_EQ(ws.read("archive.vrk.out/00000008/00000002"), "y");
}

#ifndef _WIN32
// The shell's file-size limit has no counterpart on Windows.
TEST_F(Unpack, WriteFailuresAreReported) {
    // Under a limit of 1 KiB the first entry's write fails: it is reported,
    // its partial file removed, and the run goes on.
    ws.write("archive.vrk", e2e::packedArchive({{7, 1, std::string(8192, 'x')}, {8, 2, "y"}}));
    const auto result = platform::runProcess(
        "/bin/sh", {"sh", "-c", "ulimit -f 2; exec \"$0\"", e2e::unpackerPath()},
        ws.root().string());
    EXPECT_EQ(result.exitCode, 1);
    expectDiagnostics(result.standardError, 1);
    EXPECT_NE(result.standardError.find("File too large"), std::string::npos);
    EXPECT_EQ(ws.files(), (Files{"00000008/00000002"}));
}
#endif

TEST_F(Unpack, LargeEntriesAreCopiedWhole) {
    // Larger than the copy buffer, so the kernel's copy is used.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    ws.write("archive.vrk", e2e::packedArchive({{1, 2, "small"}, {1, 3, big}, {1, 4, "tail"}}));
    expectQuietSuccess(unpack());
    EXPECT_EQ(ws.read("archive.vrk.out/00000001/00000003"), big);
    EXPECT_EQ(ws.read("archive.vrk.out/00000001/00000004"), "tail");
}

#ifndef _WIN32
// Windows names are UTF-16: there are no byte strings to keep.
TEST_F(Unpack, NonUtf8NamesAreWrittenUnderTheirOwnBytes) {
    const std::string rawName = "caf\xE9\xFF.txt";  // Latin-1 bytes, not UTF-8
    ws.write("bin/names.txt", "/\xC3\xA4rger\n" + rawName + "\n");
    ws.write("archive.vrk",
             e2e::packedArchive({{vrk::hashName(u"/\u00E4rger"),
                                  vrk::hashName(u"caf\xDCE9\xDCFF.txt"), "bytes"}}));
    expectQuietSuccess(unpack());
    EXPECT_EQ(ws.files(), (Files{"\xC3\xA4rger/" + rawName}));
}
#endif

}  // namespace
