// vrk mount and vrk umount, through the kernel's FUSE: the folder against
// what vrk extract writes, readers side by side, every change refused, an
// archive cut short under the mount, hostile names, and the clean end on a
// signal. Linux only. Where this machine cannot mount (no /dev/fuse, no
// permission), the tests that need a mount say so and are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Each test builds an archive in a fresh workspace, mounts it by running the vrk program, and
// examines the folder with ordinary system calls, so the kernel and the FUSE server are both
// exercised. Expected contents come either from a folder written by vrk extract or from the bytes
// the archive was packed from. The fixture records each folder before its mount is known to have
// worked, and its destructor unmounts what is still mounted. Most tests mount through a macro that
// skips where mounting is refused; the signal test starts the server itself, because it needs the
// process id.
vrk::NameHash h(std::u16string_view text) { return vrk::hashName(text); }

// Path below a root -> bytes, or "<dir>" for a directory.
using Tree = std::map<std::string, std::string>;

// The map is ordered by path, so two trees compare equal whatever order their directories are
// listed in. The root itself gets no entry, since the iterator yields only what lies below it.
Tree treeAt(const fs::path& root) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(item.path(), root).string();
        if (item.is_directory()) {
            tree[path] = "<dir>";
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            tree[path] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// A mounted filesystem has its own device number, so the folder and its ".." differ in st_dev
// exactly where the mount begins. A stat that fails, as for a folder that does not exist, gives
// false.
bool isMountPoint(const fs::path& directory) {
    struct stat here {}, above {};
    return ::stat(directory.c_str(), &here) == 0 &&
           ::stat((directory / "..").c_str(), &above) == 0 && here.st_dev != above.st_dev;
}

// The data of an entry at size bytes: a pattern that differs at every
// offset and from entry to entry.
std::string patterned(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    // Unsigned arithmetic wraps at 32 bits by definition, so the same size and seed give the same
    // bytes on every run. Seed 0 starts the state at 1.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : data) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. With seed 0 the first state is 1664525 + 1013904223 = 1015568748, whose top
        // byte is 0x3C.
        byte = static_cast<char>(state >> 24);
    }
    return data;
}

// An archive that holds what makes extraction's paths interesting: named
// and unnamed entries, a pair given twice, a file where a directory must
// go, refused names, names that are not UTF-8 or hold controls.
std::string mixedArchive() {
    // Entries are directory hash, name hash and data. The order matters for readme.txt: the pair
    // is given twice, and the tests expect the later data, "second". Data with a zero byte inside
    // is built with an explicit length, since a plain literal would end at that byte.
    const vrk::NameHash root = vrk::kRootDirectoryHash;
    return e2e::packedArchive({
        {h(u"/data/maps"), h(u"level1.bin"), "L1"},
        {h(u"/data/maps"), h(u"level2.bin"), std::string("L2\0\xFF", 4)},
        {root, h(u"readme.txt"), "first"},
        {root, h(u"readme.txt"), "second"},
        {0x1234abcd, 0x0000beef, "unnamed"},
        {root, h(u"data"), "a file where the directory is"},
        {h(u"/data"), h(u"data"), "nested"},
        {h(u"/../up"), h(u"f"), "leaves"},
        {h(u"/sounds"), h(u"\u00e9t\u00e9.wav"), "utf-8"},
        // Bytes E9 74 E9 of the list as the name codec reads them.
        {h(u"/sounds"), h(std::u16string{0xDCE9, u't', 0xDCE9} + u".raw"), "latin-1"},
        {h(u"/sounds"), h(u"esc\x1b[31m\u202eevil"), "hostile"},
        {h(u"/empty"), h(u"zero"), ""},
    });
}
// The literal is split before "evil" because a hex escape takes every hex digit that follows, and
// the "e" would become part of \xae. The lone byte E9 in the .raw name is not valid UTF-8, and is
// the list's form of the 0xDCE9 units hashed in mixedArchive.
const char kMixedNames[] =
    "\n/data/maps\n/data\nlevel1.bin\nlevel2.bin\nreadme.txt\ndata\n/../up\nf\n/sounds\n"
    "\xc3\xa9t\xc3\xa9.wav\n\xe9t\xe9.raw\nesc\x1b[31m\xe2\x80\xae" "evil\n/empty\nzero\n";

class VrkMount : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so ws is still there for vrk to run in.
    // Folders that a test has already unmounted, or that never got mounted, are passed over by the
    // isMountPoint check.
    ~VrkMount() override {
        for (const fs::path& folder : mounted)
            if (isMountPoint(folder)) vrk({"umount", folder.string()});
    }

    platform::ProcessResult vrk(const Args& args) const {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }

    // Mounts archive at folder (made here) in the background form; false
    // with the test skipped when this machine does not let it mount.
    bool mountOrSkip(const std::string& archive, const std::string& folder, Args extra = {}) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason = "/dev/fuse is missing or not open to this user: " +
                         std::string(std::strerror(errno));
            return false;
        }
        // The mount point has to exist beforehand: vrk mount rejects a path that is not a
        // directory.
        fs::create_directories(ws.path(folder));
        Args args{"mount", archive, folder};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = vrk(args);
        // Recorded before the exit code is looked at, so a run that mounted and then reported
        // failure is still cleaned up by the destructor.
        mounted.push_back(ws.path(folder));
        if (result.exitCode != 0) {
            // Only these three messages count as a machine that forbids mounting. Anything else is
            // a real failure, recorded here with skipReason left empty, which is how the macro
            // tells the two apart.
            const std::string& said = result.standardError;
            if (said.find("not permitted") != std::string::npos ||
                said.find("Permission denied") != std::string::npos ||
                said.find("device not found") != std::string::npos) {
                skipReason = "mounting is not permitted here: " + said;
                return false;
            }
            ADD_FAILURE() << "vrk mount failed: " << said;
            return false;
        }
        EXPECT_TRUE(isMountPoint(ws.path(folder)));
        return true;
    }

    e2e::Workspace ws;
    std::vector<fs::path> mounted;
    std::string skipReason;
};

// This is a macro because GTEST_SKIP and return must leave the test body itself, which a helper
// function could not do. When skipReason is empty the failure has already been recorded, so the
// test just ends. The variable arguments let a call pass the extra options or leave them out.
#define MOUNT_OR_SKIP(...)                                             \
    do {                                                               \
        if (!mountOrSkip(__VA_ARGS__)) {                               \
            if (!skipReason.empty()) GTEST_SKIP() << skipReason;       \
            return;                                                    \
        }                                                              \
    } while (false)

TEST_F(VrkMount, ShowsTheTreeExtractWrites) {
    ws.write("game.vrk", mixedArchive());
    // The list named names.txt beside the archive is used without any option, which is why the
    // loop below needs --no-names or --names to get away from it.
    ws.write("names.txt", kMixedNames);
    const auto extracted = vrk({"extract", "game.vrk", "-C", "extracted"});
    MOUNT_OR_SKIP("game.vrk", "mnt");
    const Tree shown = treeAt(ws.path("mnt"));
    EXPECT_EQ(shown, treeAt(ws.path("extracted")));
    EXPECT_EQ(shown.at("readme.txt"), "second");
    EXPECT_EQ(shown.at("sounds/\xe9t\xe9.raw"), "latin-1");
    EXPECT_EQ(shown.at("empty/zero"), "");
    EXPECT_EQ(shown.count("data"), 1u);
    // The same with other lists, and with none.
    for (const Args& names : {Args{"--no-names"}, Args{"--names", "other.txt"}}) {
        // This list names only two directories, so that run covers a tree in which named and
        // unnamed parts are mixed.
        ws.write("other.txt", "/sounds\n/data/maps\n");
        // Each successful mount adds one folder to mounted, so the passes use x1 and then x2 and
        // never mount over each other.
        const std::string tree = "x" + std::to_string(mounted.size());
        Args extract{"extract", "game.vrk", "-C", tree + "-extracted"};
        extract.insert(extract.end(), names.begin(), names.end());
        vrk(extract);
        MOUNT_OR_SKIP("game.vrk", tree, names);
        EXPECT_EQ(treeAt(ws.path(tree)), treeAt(ws.path(tree + "-extracted")));
    }
    (void)extracted;
}

TEST_F(VrkMount, ServesReadersSideBySide) {
    std::vector<e2e::EntrySpec> entries;
    std::vector<std::string> datas;
    // Sizes run from 100000 to 100000 + 23 * 37000 = 951000 bytes, so each entry takes many reads.
    for (unsigned i = 0; i < 24; ++i) {
        datas.push_back(patterned(100'000 + i * 37'000, i));
        entries.push_back({h(u"/big"), 0x1000 + i, datas.back()});
    }
    ws.write("big.vrk", e2e::packedArchive(entries));
    MOUNT_OR_SKIP("big.vrk", "mnt");
    const fs::path folder = ws.path("mnt/" + e2e::hex(h(u"/big")));  // no list names it
    // Eight threads count their mismatches here, hence the atomic. The one expectation is checked
    // after they have all ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (unsigned reader = 0; reader < 8; ++reader) {
        // The reader number is captured by value because the loop variable changes while threads
        // run. The rest is shared by reference and only read, apart from the counter, so it must
        // outlive the join below.
        readers.emplace_back([&, reader] {
            for (unsigned round = 0; round < 6; ++round) {
                // The steps make readers meet on the same entries as well as on different ones:
                // reader 1 opens 7, 12, 17, 22, 3, 8 and reader 5 opens 11, 16, 21, 2, 7, 12.
                const unsigned i = (reader * 7 + round * 5) % datas.size();
                const fs::path path = folder / e2e::hex(0x1000 + i);
                const int file = ::open(path.c_str(), O_RDONLY);
                if (file < 0) {
                    ++wrong;
                    continue;
                }
                // Reads of odd sizes at odd places, checked against the entry.
                const std::string& expected = datas[i];
                std::string got(expected.size(), '\0');
                // The start is at most 7 * 1001 = 7007, well inside the smallest entry, so there
                // is always something to read.
                std::size_t offset = reader * 1'001;
                while (offset < expected.size()) {
                    // Chunks go from 4093 bytes in round 0 to 9078 in round 5. None is a multiple
                    // of the 4096-byte page, so reads keep crossing page bounds; the last one is
                    // trimmed to the entry's end.
                    const std::size_t chunk = std::min<std::size_t>(4'093 + round * 997,
                                                                    expected.size() - offset);
                    const ssize_t read = ::pread(file, got.data() + offset, chunk,
                                                 static_cast<off_t>(offset));
                    // An error or an early end stops the loop with offset short of the size, which
                    // the check below counts as wrong. A short read is fine: the next one goes on
                    // from where it stopped.
                    if (read <= 0) break;
                    offset += static_cast<std::size_t>(read);
                }
                // The comparison leaves out the bytes before the start offset, which were never
                // read and are still zero in got.
                if (offset != expected.size() ||
                    got.compare(reader * 1'001, std::string::npos, expected, reader * 1'001) != 0)
                    ++wrong;
                ::close(file);
            }
        });
    }
    // Nothing between starting the threads and this join may leave the test, since destroying a
    // thread that is still joinable terminates the program.
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(VrkMount, RefusesEveryChange) {
    ws.write("game.vrk", mixedArchive());
    ws.write("names.txt", kMixedNames);
    MOUNT_OR_SKIP("game.vrk", "mnt");
    const std::string m = ws.path("mnt").string();
    const std::string file = m + "/readme.txt", directory = m + "/data";
    // Returns what open gave, so a refusal is -1 with errno untouched; a handle that was wrongly
    // granted is closed so that it does not hold the mount busy.
    const auto opened = [](const std::string& path, int flags) {
        const int handle = ::open(path.c_str(), flags, 0644);
        if (handle >= 0) ::close(handle);
        return handle;
    };
    // Each attempt follows the system call convention: -1 on failure, with the reason in errno.
    struct Change {
        const char* what;
        std::function<int()> attempt;
    };
    const Change changes[] = {
        {"open for writing", [&] { return opened(file, O_WRONLY); }},
        {"open for reading and writing", [&] { return opened(file, O_RDWR); }},
        {"open to truncate", [&] { return opened(file, O_RDONLY | O_TRUNC); }},
        {"create", [&] { return opened(m + "/new.txt", O_WRONLY | O_CREAT); }},
        {"mkdir", [&] { return ::mkdir((m + "/new").c_str(), 0755); }},
        {"rmdir", [&] { return ::rmdir((m + "/empty").c_str()); }},
        {"unlink", [&] { return ::unlink(file.c_str()); }},
        {"rename", [&] { return ::rename(file.c_str(), (m + "/moved.txt").c_str()); }},
        {"chmod", [&] { return ::chmod(file.c_str(), 0777); }},
        {"truncate", [&] { return ::truncate(file.c_str(), 0); }},
        {"touch", [&] { return ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }},
        {"symlink", [&] { return ::symlink("readme.txt", (m + "/link").c_str()); }},
        {"link", [&] { return ::link(file.c_str(), (m + "/hard").c_str()); }},
        {"mknod", [&] { return ::mkfifo((m + "/fifo").c_str(), 0644); }},
        {"setxattr", [&] { return ::setxattr(file.c_str(), "user.x", "1", 1, 0); }},
        {"removexattr", [&] { return ::removexattr(directory.c_str(), "user.x"); }},
    };
    for (const Change& change : changes) {
        // Cleared so that an EROFS left by the previous change cannot satisfy the check for this
        // one.
        errno = 0;
        EXPECT_EQ(change.attempt(), -1) << change.what;
        EXPECT_EQ(errno, EROFS) << change.what << ": " << std::strerror(errno);
    }
    // The error codes alone would not show that the data stayed as it was, so the file is read
    // once more after all the attempts.
    EXPECT_EQ(ws.read("mnt/readme.txt"), "second");
}

TEST_F(VrkMount, AnArchiveCutShortGivesErrorsNotOtherBytes) {
    ws.write("game.vrk", e2e::packedArchive({{vrk::kRootDirectoryHash, h(u"a"), "kept bytes"},
                                             {vrk::kRootDirectoryHash, h(u"b"), patterned(9000, 1)},
                                             {vrk::kRootDirectoryHash, h(u"c"), "tail"}}));
    ws.write("names.txt", "\na\nb\nc\n");
    // The mount has to come before the cut, because the case under test is a server that has
    // already accepted the whole archive.
    MOUNT_OR_SKIP("game.vrk", "mnt");
    // The cut ends inside b: a is whole, b is partly there, c is gone. The
    // kernel asks for whole pages (and more, reading ahead) of b, which the
    // archive no longer holds: every read of b fails, even of its first bytes.
    fs::resize_file(ws.path("game.vrk"), 4 + 3 * 16 + 10 + 4000);
    // One read on a freshly opened file, with the outcome expected of it.
    struct Read {
        const char* name;
        off_t offset;
        std::size_t size;
        int error;  // 0: the read succeeds
    };
    // The table ends at 4 + 3 * 16 = 52, a fills 52 to 61 and b starts at 62, so the archive now
    // ends at 4062, after 4000 bytes of b. The reads of b lie before the cut, across it (3990 to
    // 4089) and beyond it; c would have started at 9062.
    const Read reads[] = {{"a", 0, 10, 0}, {"b", 0, 100, EIO}, {"b", 3990, 100, EIO},
                          {"b", 8000, 100, EIO}, {"c", 0, 4, EIO}};
    for (const Read& r : reads) {
        const int file = ::open(ws.path(std::string("mnt/") + r.name).c_str(), O_RDONLY);
        // Opening works even for c, whose data is gone: the loss is expected to show only when the
        // bytes are read.
        ASSERT_GE(file, 0) << r.name;
        std::string buffer(r.size, '\0');
        errno = 0;
        const ssize_t read = ::pread(file, buffer.data(), r.size, r.offset);
        if (r.error == 0)
            EXPECT_EQ(read, static_cast<ssize_t>(r.size)) << r.name << " " << r.offset;
        else
            EXPECT_TRUE(read == -1 && errno == r.error)
                << r.name << " " << r.offset << ": " << read << " " << std::strerror(errno);
        ::close(file);
    }
    // The failed reads of b and c must not have ended the server or spoiled the entry that is
    // still whole.
    EXPECT_EQ(ws.read("mnt/a"), "kept bytes");
}

TEST_F(VrkMount, EndsCleanlyOnASignal) {
    ws.write("game.vrk", e2e::twoEntryArchive());
    ws.write("names.txt", "\na.txt\n");
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/fuse is missing";
    // With Linux's signal numbers the folders are mnt15 and mnt2, so the second pass does not
    // depend on the first having unmounted its own.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const fs::path folder = ws.path("mnt" + std::to_string(signal));
        fs::create_directories(folder);
        // Recorded before the fork, so the destructor also unmounts the folder when an assertion
        // leaves the test early.
        mounted.push_back(folder);
        // These strings are made before the fork, which leaves the child with little more than
        // system calls to make before it becomes vrk.
        const std::string program = e2e::vrkPath(), errors = ws.path("errors.txt").string();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The server's messages go to a file, truncated on each pass, that the parent can read
            // after the child has ended.
            const int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(log, STDERR_FILENO);
            // The archive is given as a relative name, so the child must be in the workspace root.
            // On failure it leaves with _exit, which skips the parent's exit handlers and buffered
            // output that the child holds copies of.
            if (::chdir(ws.root().c_str()) != 0) ::_exit(127);
            ::execl(program.c_str(), "vrk", "mount", "-f", "game.vrk", folder.c_str(), nullptr);
            ::_exit(127);
        }
        // Serving begins once the folder is mounted; a few seconds at most.
        for (int wait = 0; wait < 500 && !isMountPoint(folder); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int status = 0;
        // The child is killed and reaped before its messages are read, so the text is complete and
        // no process is left behind by the skip or the failure.
        if (!isMountPoint(folder)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            const std::string said = ws.read("errors.txt");
            if (said.find("not permitted") != std::string::npos)
                GTEST_SKIP() << "mounting is not permitted here: " << said;
            FAIL() << "not mounted: " << said;
        }
        // A successful read shows that the server is answering requests, not just mounted, before
        // the signal is sent.
        EXPECT_EQ(ws.read("mnt" + std::to_string(signal) + "/a.txt"), "abc");
        ::kill(child, signal);
        // Waiting for the child comes first, so the checks below see the state after the server is
        // gone.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED is false for a process that the signal itself killed, so this requires the
        // server to catch the signal and exit with 0 on its own.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(isMountPoint(folder));
        EXPECT_EQ(ws.read("errors.txt"), "");
    }
}

TEST_F(VrkMount, UmountEndsTheBackgroundServer) {
    ws.write("game.vrk", e2e::twoEntryArchive());
    ws.write("names.txt", "\na.txt\n");
    MOUNT_OR_SKIP("game.vrk", "mnt");
    EXPECT_EQ(ws.read("mnt/a.txt"), "abc");
    // The trailing slash is deliberate: the folder must be recognised in this form too, while the
    // second attempt gives it without one.
    const auto unmounted = vrk({"umount", "mnt/"});
    EXPECT_EQ(unmounted.exitCode, 0) << unmounted.standardError;
    EXPECT_FALSE(isMountPoint(ws.path("mnt")));
    // Once more: nothing is mounted there now.
    const auto again = vrk({"umount", "mnt"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.standardError.starts_with("vrk: can't unmount mnt")) << again.standardError;
}

// What fails before anything is mounted: one line each, names inert.
TEST_F(VrkMount, FailuresBeforeMountingAreOneLine) {
    ws.write("game.vrk", e2e::twoEntryArchive());
    ws.write("names.txt", "\na.txt\n");
    ws.write("short.vrk", "\x00\x00");
    fs::create_directories(ws.path("mnt"));
    // An empty error means the exact text is not compared; the exit status and the "vrk: " prefix
    // are still checked.
    struct Case {
        Args args;
        std::string error;
        int status;
    };
    // Status 2 is for a command line that lacks an operand, 1 for a run that failed. In the first
    // case the escape byte in the folder name must come out as the four characters \x1B, so that
    // it cannot act on a terminal.
    const Case cases[] = {
        {{"mount", "game.vrk", "no\x1b[2Jdir"}, "vrk: no\\x1B[2Jdir: not a directory\n", 1},
        {{"mount", "game.vrk", "game.vrk"}, "vrk: game.vrk: not a directory\n", 1},
        {{"mount", "missing.vrk", "mnt"}, "vrk: missing.vrk: No such file or directory\n",
         1},
        {{"mount", "game.vrk"}, "", 2},
        {{"mount", "game.vrk", "mnt", "--names", "missing.txt"}, "", 1},
    };
    // Every case is expected to stop before mounting, so this test has no skip, and mnt must still
    // be a plain folder after each one.
    for (const Case& c : cases) {
        const auto result = vrk(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(result.exitCode, c.status) << result.standardError;
        if (!c.error.empty()) {
            EXPECT_EQ(result.standardError, c.error);
        }
        EXPECT_TRUE(result.standardError.starts_with("vrk: ")) << result.standardError;
        EXPECT_FALSE(isMountPoint(ws.path("mnt")));
    }
}

}  // namespace
