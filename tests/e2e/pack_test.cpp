// vrkpack run as a process in a fresh working directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using e2e::ArchiveEntry;
using e2e::Workspace;
using Entries = std::vector<ArchiveEntry>;

constexpr const char* kProgram = "bin/vrkpack";
constexpr const char* kArchive = "new archive.vrk";

class Pack : public ::testing::Test {
protected:
    platform::ProcessResult pack(const std::vector<std::string>& args = {}) {
        return ws.run(e2e::packerPath(), kProgram, args);
    }
    // Packs and expects exactly the one line of success.
    Entries packed() {
        const auto result = pack();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "file created\n");
        EXPECT_EQ(result.standardError, "");
        return e2e::entriesOf(ws.read(kArchive));
    }
    void file(const std::string& relative, const std::string& bytes = "") {
        ws.write("archive.vrk.out/" + relative, bytes);
    }
    Workspace ws;
};

TEST_F(Pack, OneFileMakesTheTwentyThreeByteArchive) {
    file("a", "xyz");
    packed();
    EXPECT_EQ(ws.read(kArchive), std::string("\0\0\0\x01\0\0\0\x14\0\0\0\x03\0\0\x15\x05\0\x02\xB6\x06xyz", 23));
}

TEST_F(Pack, TwoFilesMakeTheFortyOneByteArchive) {
    file("a.txt", "abc");
    file("sub/B.BIN", "\x01\x02");
    packed();
    EXPECT_EQ(ws.read(kArchive), e2e::twoEntryArchive());
}

TEST_F(Pack, OffsetsFollowTheWalk) {
    struct Case {
        std::vector<std::size_t> sizes;
        std::vector<std::uint32_t> offsets;
        std::size_t archiveBytes;
    };
    const Case cases[] = {{{5, 7}, {36, 41}, 48}, {{5, 0, 7}, {52, 57, 57}, 64}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const char name[] = {'f', static_cast<char>('0' + i), '\0'};
            file(name, std::string(c.sizes[i], 'a' + static_cast<char>(i)));
        }
        packed();
        const std::string archive = ws.read(kArchive);
        ASSERT_EQ(archive.size(), c.archiveBytes);
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const auto* table = reinterpret_cast<const std::uint8_t*>(archive.data()) + 4 + 16 * i;
            EXPECT_EQ(vrk::load32be(table), c.offsets[i]);
            EXPECT_EQ(vrk::load32be(table + 4), c.sizes[i]);
        }
    }
}

TEST_F(Pack, HashesOfDirectoriesAndFiles) {
    struct Case {
        std::string path;
        vrk::NameHash dirHash, nameHash;
    };
    const vrk::NameHash x = vrk::hashName(u"x");
    const Case cases[] = {
        {"docs/readme.txt", 0x0B8A3B1D, 0x93ADA841},
        {"0a1b2c3d/x", 0x0A1B2C3D, x},
        {"0A1B2C3E/x", 0x0A1B2C3E, x},
        {"0a1B2c3F/x", 0x0A1B2C3F, x},
        {"0a1b2c3/x", vrk::hashName(u"/0a1b2c3"), x},
        {"0a1b2c3d4/x", vrk::hashName(u"/0a1b2c3d4"), x},
        {"0a1b2c3g/x", vrk::hashName(u"/0a1b2c3g"), x},
        {"docs/0a1b2c3d/x", vrk::hashName(u"/docs/0a1b2c3d"), x},
        {"0a1b2c3d/img/x", vrk::hashName(u"/0a1b2c3d/img"), x},
        {"00000000/x", 0, x},
        {"0000ffff", 0x1505, 0xFFFF},
        {"docs/00000000", 0x0B8A3B1D, 0},
        {"docs/0000FFFF.bin", 0x0B8A3B1D, vrk::hashName(u"0000FFFF.bin")},
        {"docs/1A2B3C4", 0x0B8A3B1D, vrk::hashName(u"1A2B3C4")},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        file(c.path, c.path);
        EXPECT_EQ(packed(), (Entries{{c.dirHash, c.nameHash, c.path}})) << c.path;
    }
}

TEST_F(Pack, WalksDepthFirstInNameOrderIgnoringAsciiCase) {
    file("z.txt", "3");
    file("d/x.txt", "2");
    file("a.txt", "1");
    file("B", "b");
    file("_u", "u");
    file("C/c", "c");
    const vrk::NameHash root = 0x1505;
    EXPECT_EQ(packed(), (Entries{{root, vrk::hashName(u"a.txt"), "1"},
                                 {root, vrk::hashName(u"B"), "b"},
                                 {vrk::hashName(u"/C"), vrk::hashName(u"c"), "c"},
                                 {vrk::hashName(u"/d"), vrk::hashName(u"x.txt"), "2"},
                                 {root, vrk::hashName(u"z.txt"), "3"},
                                 {root, vrk::hashName(u"_u"), "u"}}));
}

TEST_F(Pack, EmptyAndHiddenFilesArePacked) {
    file(".hidden", "h");
    file("empty");
    std::filesystem::create_directories(ws.path("archive.vrk.out/empty-dir/deeper"));
    const vrk::NameHash root = 0x1505;
    EXPECT_EQ(packed(), (Entries{{root, vrk::hashName(u".hidden"), "h"},
                                 {root, vrk::hashName(u"empty"), ""}}));
}

// A tree vrkunpack wrote flat packs every file into the root under the
// hashes of its flat name: said once, naming the first such file.
TEST_F(Pack, FilesThatLookExtractedFlatAreNamedOnce) {
    file("data%maps%level1.bin", "1");
    file("sounds%click.wav", "2");
    file("sub/100%.txt", "3");
    const auto result = pack();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "file created\n");
    EXPECT_EQ(result.standardError.rfind("vrkpack: warning: archive.vrk.out/data%maps%level1.bin "
                                         "looks extracted flat",
                                         0),
              0u)
        << result.standardError;
    EXPECT_EQ(e2e::linesOf(result.standardError).size(), 1u);
    EXPECT_EQ(e2e::entriesOf(ws.read(kArchive)).size(), 3u);

    // Deeper down a '%' is just part of a name.
    std::filesystem::remove(ws.path("archive.vrk.out/data%maps%level1.bin"));
    std::filesystem::remove(ws.path("archive.vrk.out/sounds%click.wav"));
    EXPECT_EQ(packed().size(), 1u);
}

TEST_F(Pack, NothingToPackTouchesNothing) {
    ws.write(kArchive, "old");
    for (bool emptyDirectories : {false, true}) {
        if (emptyDirectories) std::filesystem::create_directories(ws.path("archive.vrk.out/a/b"));
        const auto result = pack();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(ws.read(kArchive), "old");
    }
}

TEST_F(Pack, ArgumentsChangeNothingAndTheOutputIsTheSameEveryTime) {
    file("a", "1");
    file("d/e/f", "2");
    packed();
    const std::string first = ws.read(kArchive);
    const auto result = pack({"--flat", "x"});
    EXPECT_EQ(result.standardOutput, "file created\n");
    EXPECT_EQ(ws.read(kArchive), first);
}

#ifndef _WIN32
TEST_F(Pack, LinksAreFollowedButCyclesAndSpecialFilesAreNot) {
    file("real/data", "d");
    std::filesystem::create_directory_symlink("real", ws.path("archive.vrk.out/alias"));
    std::filesystem::create_directory_symlink("..", ws.path("archive.vrk.out/real/up"));
    std::filesystem::create_symlink("real/data", ws.path("archive.vrk.out/linked"));
    ASSERT_EQ(platform::runProcess("/usr/bin/mkfifo", {"mkfifo", "archive.vrk.out/pipe"},
                                   ws.root().string())
                  .exitCode,
              0);
    const auto result = pack();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "file created\n");
    // One warning for the cycle, one for the FIFO.
    EXPECT_NE(result.standardError.find("real/up: links back"), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("pipe: neither a regular file"), std::string::npos);
    const vrk::NameHash data = vrk::hashName(u"data");
    EXPECT_EQ(e2e::entriesOf(ws.read(kArchive)),
              (Entries{{vrk::hashName(u"/alias"), data, "d"},
                       {0x1505, vrk::hashName(u"linked"), "d"},
                       {vrk::hashName(u"/real"), data, "d"}}));
}

#endif

TEST_F(Pack, WarnsAboutOffsetsASignedReaderCannotReach) {
    // Sparse sources: the sizes count, the inputs take no space.
    file("a");
    file("b", "tail");
    file("c", "end");
    std::filesystem::resize_file(ws.path("archive.vrk.out/a"), 2ull << 30);
    const auto result = pack();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "file created\n");
    EXPECT_EQ(result.standardError,
              "vrkpack: warning: archive.vrk.out/b and the 1 files after it lie at offsets of 2 "
              "GiB and more, which readers that position with signed 32-bit offsets cannot "
              "reach\n");
    EXPECT_EQ(std::filesystem::file_size(ws.path(kArchive)), 52 + (2ull << 30) + 7);
    std::filesystem::remove(ws.path(kArchive));  // 2 GiB of real bytes
}

// Each failure must leave an earlier archive byte for byte and no
// temporary file, print nothing on stdout and exit 1.
class PackFailure : public Pack {
protected:
    void expectFailure(const platform::ProcessResult& result, const std::string& cause) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError.rfind("vrkpack: ", 0), 0u) << result.standardError;
        EXPECT_NE(result.standardError.find(cause), std::string::npos) << result.standardError;
        EXPECT_EQ(ws.read(kArchive), previous);
        for (const auto& entry : std::filesystem::directory_iterator(ws.root()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
    }
    PackFailure() { ws.write(kArchive, previous); }
    const std::string previous = "an archive from before";
};

TEST_F(PackFailure, ArchiveBeyondFourGiB) {
    // A sparse file: its size counts, it takes no space.
    file("small", "s");
    file("huge");
    std::filesystem::resize_file(ws.path("archive.vrk.out/huge"), 4ull << 30);
    expectFailure(pack(), "more than the format's 4294967295");
}

TEST_F(PackFailure, FilesOfTheSamePairOfHashes) {
    struct Case {
        std::string earlier, later;  // in walk order
    };
    const Case cases[] = {
        // A name and the hex name of its hash.
        {"archive.vrk.out/00001505/x", "archive.vrk.out/x"},
        {"archive.vrk.out/docs/93ada841", "archive.vrk.out/docs/readme.txt"},
        {"archive.vrk.out/0b8a3b1d/readme.txt", "archive.vrk.out/docs/readme.txt"},
#ifndef _WIN32
        // Names that differ only in the case of ASCII letters, where the
        // file system tells them apart.
        {"archive.vrk.out/A", "archive.vrk.out/a"},
        {"archive.vrk.out/D/x", "archive.vrk.out/d/x"},
#endif
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        file("other", "o");
        ws.write(c.earlier, "1");
        ws.write(c.later, "2");
        expectFailure(pack(), c.earlier + " and " + c.later + " have the same hashes");
    }
}

#ifndef _WIN32
TEST_F(PackFailure, DanglingLink) {
    file("good", "g");
    std::filesystem::create_symlink("nowhere", ws.path("archive.vrk.out/broken"));
    expectFailure(pack(), "archive.vrk.out/broken: can't read: No such file or directory");
}

TEST_F(PackFailure, WriteFails) {
    // The shell's file size limit makes writes beyond 1 KiB fail; the signal
    // it sends does not end the program.
    file("big", std::string(8192, 'b'));
    const auto result = platform::runProcess(
        "/bin/sh", {"sh", "-c", "ulimit -f 1; exec \"$0\"", e2e::packerPath()},
        ws.root().string());
    expectFailure(result, "new archive.vrk: write failed: File too large");
}

TEST_F(PackFailure, UnreadableSubdirectory) {
    // Run without privileges, so that the permissions bind: as root, as nobody.
    file("a/x", "x");
    std::filesystem::permissions(ws.path("archive.vrk.out/a"), std::filesystem::perms::none);
    std::filesystem::permissions(ws.root(), std::filesystem::perms::all);
    ws.install(e2e::packerPath(), kProgram);
    const bool root =
        platform::runProcess("/usr/bin/id", {"id", "-u"}, ".").standardOutput == "0\n";
    const std::string prefix =
        root ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups " : "exec ";
    expectFailure(platform::runProcess("/bin/sh", {"sh", "-c", prefix + kProgram},
                                       ws.root().string()),
                  "archive.vrk.out/a: can't read: Permission denied");
}

// Each level holds two links to the level below, so the paths to the file
// at the bottom double with every level: 2^12 copies of a sparse gibibyte.
// The walk stops at the fourth, as soon as the copies so far cannot fit.
TEST_F(PackFailure, LinksThatMultiplyTheTreeStopTheWalkEarly) {
    constexpr int kLevels = 12;
    ws.write("levels/" + std::to_string(kLevels) + "/big", "");
    std::filesystem::resize_file(ws.path("levels/" + std::to_string(kLevels) + "/big"), 1ull << 30);
    std::filesystem::create_directories(ws.path("archive.vrk.out"));
    for (int level = 0; level < kLevels; ++level) {
        const std::string below = "../levels/" + std::to_string(level + 1);
        const std::string here =
            level == 0 ? "archive.vrk.out" : "levels/" + std::to_string(level);
        std::filesystem::create_directories(ws.path(here));
        std::filesystem::create_directory_symlink(level == 0 ? below : "../" + std::to_string(level + 1),
                                                  ws.path(here + "/a"));
        std::filesystem::create_directory_symlink(level == 0 ? below : "../" + std::to_string(level + 1),
                                                  ws.path(here + "/b"));
    }
    expectFailure(pack(), "4 files need an archive of 4294967364 bytes, more than the format's");
}

// A directory reached again through another link is packed again under
// that path; links that do so again and again stop the walk, whether or not
// the directories hold any file. Each level holds eight links to the next:
// 8^6 ways down to the bottom.
TEST_F(PackFailure, LinksThatReenterDirectoriesStopTheWalk) {
    for (const bool fileAtTheBottom : {false, true}) {
        std::filesystem::remove_all(ws.path("archive.vrk.out"));
        std::filesystem::remove_all(ws.path("levels"));
        ws.linkLevels("archive.vrk.out", 6, 8);
        if (fileAtTheBottom) ws.write("levels/6/empty", "");
        const auto result = pack();
        expectFailure(result, ": more than 65536 directories entered again through other links");
        EXPECT_EQ(result.standardError.rfind("vrkpack: archive.vrk.out/", 0), 0u);
    }
}

// /proc files give their size as 0 whatever they hold: the archive would
// hold an empty entry.
TEST_F(PackFailure, FileWithBytesBeyondItsSize) {
    file("a", "a");
    std::filesystem::create_symlink("/proc/self/status", ws.path("archive.vrk.out/status"));
    expectFailure(pack(), "archive.vrk.out/status: holds more than the 0 bytes its size gave");
}
#endif

}  // namespace
