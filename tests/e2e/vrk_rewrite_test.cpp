// The commands that rewrite an archive (create, update, rm): one writer at
// a time through the lock beside the archive, the name list written before
// the archive is put in place, the archive never packed into itself under
// another name, a dry run that refuses what the real run refuses, and the
// links and lists that only look like an archive or a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Files = std::vector<std::string>;

vrk::NameHash h(std::u16string_view text) { return vrk::hashName(text); }

constexpr vrk::NameHash kRoot = 0x1505;  // the hash of the root directory's name ""

class VrkRewrite : public ::testing::Test {
protected:
    VrkRewrite() {
        ws.write("game.vrk", original);
        ws.write("mod/readme.txt", "changed");
    }
    platform::ProcessResult vrk(const Args& args) const { return ws.run(e2e::vrkPath(), "bin/vrk", args); }
#ifndef _WIN32
    platform::ProcessResult shell(const std::string& line) const {
        ws.install(e2e::vrkPath(), "bin/vrk");
        return platform::runProcess("/bin/sh", {"sh", "-c", line}, ws.root().string());
    }
#endif
    // What lies in the working directory, less the program.
    Files workingFiles() const {
        Files files = ws.files(".");
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::string& f) { return f.starts_with("bin/"); }),
                    files.end());
        return files;
    }

    const std::string original = e2e::packedArchive({
        {kRoot, h(u"readme.txt"), "readme"},
        {h(u"/data"), h(u"level.bin"), "level"},
    });
    e2e::Workspace ws;
};

TEST_F(VrkRewrite, ALockBesideTheArchiveStopsEveryWriterAndIsLeftAlone) {
    struct Case {
        Args args;
        std::string error;
    };
    const std::string held =
        "vrk: game.vrk.lock exists: another vrk is writing game.vrk; if no other vrk is running "
        "(one was killed), remove game.vrk.lock\n";
    const Case cases[] = {
        {{"update", "game.vrk", "mod"}, held},
        {{"rm", "game.vrk", "readme.txt"}, held},
        {{"create", "-f", "game.vrk", "mod"}, held},
    };
    ws.write("game.vrk.lock", "");
    for (const Case& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.args[0];
        EXPECT_EQ(result.standardError, c.error) << c.args[0];
        EXPECT_EQ(ws.read("game.vrk"), original) << c.args[0];
        EXPECT_TRUE(ws.exists("game.vrk.lock")) << c.args[0] << ": another run's lock is not ours";
    }
    // A dry run writes nothing and needs no lock.
    const auto dry = vrk({"update", "-n", "game.vrk", "mod"});
    EXPECT_EQ(dry.exitCode, 0) << dry.standardError;
}

TEST_F(VrkRewrite, TheLockIsGoneAfterEveryRunThatTookIt) {
    struct Case {
        const char* what;
        Args args;
        int exitCode;
    };
    ws.write("mod/inner/game.vrk", "x");
    const Case cases[] = {
        {"an update", {"update", "game.vrk", "mod"}, 0},
        {"an update that changes nothing", {"update", "game.vrk", "mod"}, 0},
        {"an update that fails", {"update", "game.vrk", "missing"}, 1},
        {"a removal", {"rm", "game.vrk", "readme.txt"}, 0},
        {"a removal that selects nothing", {"rm", "game.vrk", "nothing"}, 1},
        {"a create", {"create", "-f", "game.vrk", "mod"}, 0},
        {"a create refused", {"create", "game.vrk", "mod"}, 1},
        {"a new archive", {"create", "new.vrk", "mod"}, 0},
    };
    for (const Case& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.standardError;
        EXPECT_FALSE(ws.exists("game.vrk.lock")) << c.what;
        EXPECT_FALSE(ws.exists("new.vrk.lock")) << c.what;
    }
    EXPECT_EQ(workingFiles(), (Files{"game.vrk", "mod/inner/game.vrk", "mod/readme.txt", "names.txt",
                                     "new.vrk"}));
}

#ifndef _WIN32
TEST_F(VrkRewrite, TwoUpdatesAtOnceLoseNothing) {
    // Each round, two updates of one archive start together, each adding
    // a file of its own. One may find the other's lock and fail, naming
    // it; whatever succeeded is in the archive and its names in the list.
    ws.write("one/one.txt", "1");
    ws.write("two/two.txt", "2");
    int refusals = 0;
    for (int round = 0; round < 20; ++round) {
        ws.write("game.vrk", original);
        ws.write("names.txt", "");
        const auto result = shell(
            "bin/vrk update game.vrk one 2>one.err & a=$!; "
            "bin/vrk update game.vrk two 2>two.err & b=$!; "
            "wait $a; echo $?; wait $b; echo $?");
        const auto codes = e2e::linesOf(result.standardOutput);
        ASSERT_EQ(codes.size(), 2u) << result.standardError;
        const auto entries = e2e::entriesOf(ws.read("game.vrk"));
        const std::string names = ws.read("names.txt");
        for (int side = 0; side < 2; ++side) {
            const std::string file = side == 0 ? "one.txt" : "two.txt";
            const std::string error = ws.read(side == 0 ? "one.err" : "two.err");
            const bool added = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
                return entry.nameHash == vrk::fileNameHash(std::u16string(file.begin(), file.end()));
            });
            if (codes[side] == "0") {
                EXPECT_TRUE(added) << "round " << round << ": " << file << " was lost";
                EXPECT_NE(names.find(file), std::string::npos) << "round " << round;
            } else {
                ++refusals;
                EXPECT_EQ(codes[side], "1");
                EXPECT_FALSE(added) << "round " << round;
                EXPECT_NE(error.find("game.vrk.lock exists"), std::string::npos) << error;
            }
        }
        EXPECT_EQ(entries.size(), 2u + (codes[0] == "0") + (codes[1] == "0")) << "round " << round;
        EXPECT_FALSE(ws.exists("game.vrk.lock"));
    }
    // Each round ends with one archive; how often the two overlapped is the
    // machine's affair, so it is shown, not checked.
    std::printf("%d of 40 updates found the other's lock\n", refusals);
}

TEST_F(VrkRewrite, ASignalRemovesTheLockAndTheTemporaryFile) {
    // A large file keeps the update writing while the signal lands: it is
    // stopped as soon as its lock appears, then terminated.
    ws.write("mod/big.bin", "");
    fs::resize_file(ws.path("mod/big.bin"), 512u << 20);
    const auto result = shell(
        "bin/vrk update --no-names game.vrk mod & pid=$!; "
        "while [ ! -e game.vrk.lock ] && kill -0 $pid 2>/dev/null; do :; done; "
        "kill -STOP $pid; kill -TERM $pid; kill -CONT $pid; wait $pid; echo $?");
    EXPECT_EQ(result.standardOutput, "143\n");  // 128 + SIGTERM: it died of the signal
    EXPECT_EQ(ws.read("game.vrk"), original);
    EXPECT_EQ(workingFiles(), (Files{"game.vrk", "mod/big.bin", "mod/readme.txt"}));
}
#endif

TEST_F(VrkRewrite, ANameListThatFailsLeavesTheArchiveAsItWas) {
    struct Case {
        const char* what;
        Args args;
        std::string error;
    };
    fs::create_directories(ws.path("lists"));
    const Case cases[] = {
        {"create", {"create", "--names", "lists", "new.vrk", "mod"},
         "vrk: lists: is a directory, not a name list; nothing written\n"},
        {"update", {"update", "--names", "lists", "game.vrk", "mod"},
         "vrk: lists: is a directory, not a name list; nothing written\n"},
    };
    for (const Case& c : cases) {
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(result.standardError, c.error) << c.what;
        EXPECT_FALSE(ws.exists("new.vrk")) << c.what;
        EXPECT_EQ(ws.read("game.vrk"), original) << c.what;
    }
}

#ifndef _WIN32
TEST_F(VrkRewrite, ANameListWrittenInPlaceIsNotRead) {
    // /dev/null and a FIFO are written where they are; there is nothing to
    // keep in them, and a FIFO read first would wait for a writer forever.
    struct Case {
        const char* what;
        std::string line;
        std::string written;  // what the FIFO's reader got
    };
    const Case cases[] = {
        {"create into /dev/null", "bin/vrk create --names /dev/null new.vrk mod", ""},
        {"update into /dev/null", "bin/vrk update --names /dev/null game.vrk mod", ""},
        {"create into a FIFO",
         "mkfifo list; timeout 20 cat list > got & timeout 20 bin/vrk create --names list new.vrk mod; "
         "s=$?; wait; exit $s",
         "\nreadme.txt\n"},
    };
    for (const Case& c : cases) {
        ws.write("game.vrk", original);
        fs::remove(ws.path("new.vrk"));
        const auto result = shell(c.line);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.standardError;
        EXPECT_EQ(result.standardError,
                  c.what[0] == 'u' ? "vrk: 1 replaced, 0 added, 0 unchanged, 2 names added to /dev/null\n" : "")
            << c.what;
        if (c.what[0] == 'c') {
            EXPECT_EQ(e2e::entriesOf(ws.read("new.vrk")).size(), 1u) << c.what;
        } else {
            EXPECT_EQ(e2e::entriesOf(ws.read("game.vrk"))[0].data, "changed") << c.what;
        }
        if (!c.written.empty()) {
            EXPECT_EQ(ws.read("got"), c.written) << c.what;
        }
        EXPECT_FALSE(ws.exists("names.txt")) << c.what;
    }
}

TEST_F(VrkRewrite, AnArchiveReachedFromInsideTheTreeIsRefused) {
    // However the tree reaches the archive, writing it would pack the
    // archive into itself, a little larger each time.
    struct Case {
        const char* what;
        std::function<void()> make;
        Args args;
        std::string error;
    };
    const Case cases[] = {
        {"a link at the archive's path, to a file in the tree",
         [&] {
             ws.write("mod/real.vrk", original);
             fs::create_symlink("mod/real.vrk", ws.path("link.vrk"));
         },
         {"update", "link.vrk", "mod"},
         "vrk: link.vrk lies inside mod; nothing written\n"},
        {"the same for create",
         [&] {
             ws.write("mod/real.vrk", original);
             fs::create_symlink("mod/real.vrk", ws.path("link.vrk"));
         },
         {"create", "-f", "link.vrk", "mod"},
         "vrk: link.vrk lies inside mod; nothing written\n"},
        {"a link at the archive's path, to a new file in the tree",
         [&] { fs::create_symlink("mod/new.vrk", ws.path("link.vrk")); },
         {"create", "link.vrk", "mod"},
         "vrk: link.vrk lies inside mod; nothing written\n"},
        {"a hard link of the archive in the tree",
         [&] { fs::create_hard_link(ws.path("game.vrk"), ws.path("mod/deep/copy.vrk")); },
         {"update", "game.vrk", "mod"},
         "vrk: game.vrk lies inside mod (as mod/deep/copy.vrk); nothing written\n"},
        {"a link in the tree to the archive",
         [&] { fs::create_symlink("../game.vrk", ws.path("mod/game.vrk")); },
         {"create", "-f", "game.vrk", "mod"},
         "vrk: game.vrk lies inside mod (as mod/game.vrk); nothing written\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all(ws.path("mod"));
        fs::remove(ws.path("link.vrk"));
        ws.write("game.vrk", original);
        ws.write("mod/readme.txt", "changed");
        fs::create_directories(ws.path("mod/deep"));
        c.make();
        const Files before = ws.files("mod");
        const auto result = vrk(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(result.standardError, c.error) << c.what;
        EXPECT_EQ(ws.read("game.vrk"), original) << c.what;
        EXPECT_EQ(ws.files("mod"), before) << c.what;
        if (ws.exists("mod/real.vrk")) {
            EXPECT_EQ(ws.read("mod/real.vrk"), original) << c.what;
        }
    }
}

TEST_F(VrkRewrite, LinksToNothingAtTheArchivesPath) {
    fs::create_directories(ws.path("real"));
    fs::create_symlink("real/new.vrk", ws.path("new.vrk"));
    // Nothing to lose: create writes where the link leads, and it stays.
    const auto created = vrk({"create", "--no-names", "new.vrk", "mod"});
    EXPECT_EQ(created.exitCode, 0) << created.standardError;
    EXPECT_TRUE(fs::is_symlink(ws.path("new.vrk")));
    EXPECT_EQ(e2e::entriesOf(ws.read("real/new.vrk")).size(), 1u);
    // An update needs the archive, and says where it was looked for.
    fs::create_symlink("real/gone.vrk", ws.path("gone.vrk"));
    const auto updated = vrk({"update", "gone.vrk", "mod"});
    EXPECT_EQ(updated.exitCode, 1);
    EXPECT_EQ(updated.standardError,
              "vrk: gone.vrk: a link to real/gone.vrk, which does not exist; nothing written\n");
    EXPECT_FALSE(ws.exists("real/gone.vrk"));
}
#endif

TEST_F(VrkRewrite, ANameListThatIsTheArchiveIsRefused) {
    const auto result = vrk({"rm", "--names", "game.vrk", "game.vrk", "readme.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError,
              "vrk: the archive game.vrk is the name list game.vrk, which this command reads; "
              "nothing written\n");
    EXPECT_EQ(ws.read("game.vrk"), original);
}

TEST_F(VrkRewrite, ADryRunRefusesALayoutTheFormatCannotHold) {
    // 5000 entries that share one MiB of data: a few MiB as they lie, but
    // laid out one after another they need 5000 MiB, past the 4 GiB the
    // format can address. A dry run says so as the real run does.
    constexpr std::uint32_t kEntries = 5000, kShared = 1u << 20;
    std::vector<vrk::EntryFields> table;
    const std::uint32_t dataStart = 4 + 16 * kEntries;
    for (std::uint32_t i = 0; i < kEntries; ++i) table.push_back({dataStart, kShared, 1, i});
    const std::string shared = e2e::rawArchive(kEntries, table, std::string(kShared, 's'));
    ws.write("added/new.txt", "new");
    const std::string tooLarge = "files need an archive of ";
    const Args runs[] = {
        {"update", "-n", "shared.vrk", "added"},
        {"update", "shared.vrk", "added"},
        {"rm", "-n", "--no-names", "shared.vrk", "00000001/00000000"},
        {"rm", "--no-names", "shared.vrk", "00000001/00000000"},
    };
    for (const Args& args : runs) {
        ws.write("shared.vrk", shared);
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 1) << args[0] << " " << args[1];
        EXPECT_NE(result.standardError.find(tooLarge), std::string::npos)
            << args[0] << " " << args[1] << ": " << result.standardError;
        EXPECT_EQ(e2e::linesOf(result.standardError).size(), 1u) << result.standardError;
        EXPECT_EQ(ws.read("shared.vrk"), shared);
    }
}

}  // namespace
