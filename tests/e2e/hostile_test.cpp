// The programs against hostile trees, names and sizes: links planted in the
// output tree, listed names that would not survive a repack, sparse files
// of absurd sizes, signals and limits, unreadable lists and directories, and
// names that would move the terminal. Each case checks what is on disk
// afterwards: nothing outside the tree, the archive unchanged, no temporary
// or partial file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using e2e::hex;

using e2e::EntrySpec;
using e2e::Workspace;
using Files = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr const char* kUnpacker = "bin/vrkunpack";
constexpr const char* kPacker = "bin/vrkpack";

std::size_t linesIn(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

#ifndef _WIN32

platform::ProcessResult shell(const Workspace& ws, const std::string& script) {
    return platform::runProcess("/bin/sh", {"sh", "-c", script}, ws.root().string());
}

bool runningAsRoot() {
    return platform::runProcess("/usr/bin/id", {"id", "-u"}, ".").standardOutput == "0\n";
}

// Runs a command of the workspace as a user without privileges, so that
// permissions bind: as root, through setpriv as nobody.
platform::ProcessResult runUnprivileged(const Workspace& ws, const std::string& command) {
    const std::string prefix =
        runningAsRoot() ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups " : "exec ";
    return shell(ws, prefix + command);
}

// ---- links in the output tree ----

struct PlantedLink {
    const char* what;
    std::function<void(const Workspace&)> plant;
    Files outputTree;  // afterwards, links listed as entries
};

TEST(LinksInTheOutputTree, AreNeverFollowedOrWrittenThrough) {
    const std::string archive = e2e::twoEntryArchive();  // a.txt and sub/B.BIN
    const std::string fallback =
        hex(vrk::hashName(u"/sub")) + "/" + hex(vrk::hashName(u"B.BIN"));
    const auto link = [](const char* target, const char* at) {
        return [=](const Workspace& ws) { fs::create_symlink(target, ws.path(at)); };
    };
    const PlantedLink cases[] = {
        {"a directory link to outside", link("../outside", "archive.vrk.out/sub"),
         {fallback, "a.txt", "sub"}},
        {"a file link to a file outside", link("../outside/victim", "archive.vrk.out/a.txt"),
         {"a.txt", "sub/B.BIN"}},
        {"a dangling link", link("../outside/created", "archive.vrk.out/a.txt"),
         {"a.txt", "sub/B.BIN"}},
        {"a link to the archive", link("../archive.vrk", "archive.vrk.out/a.txt"),
         {"a.txt", "sub/B.BIN"}},
        {"a hard link to the archive",
         [](const Workspace& ws) {
             fs::create_hard_link(ws.path("archive.vrk"), ws.path("archive.vrk.out/a.txt"));
         },
         {"a.txt", "sub/B.BIN"}},
        {"a hard link to a file outside",
         [](const Workspace& ws) {
             fs::create_directories(ws.path("archive.vrk.out/sub"));
             fs::create_hard_link(ws.path("outside/victim"), ws.path("archive.vrk.out/sub/B.BIN"));
         },
         {"a.txt", "sub/B.BIN"}},
        {"a FIFO", [](const Workspace& ws) { shell(ws, "mkfifo archive.vrk.out/a.txt"); },
         {"a.txt", "sub/B.BIN"}},
    };
    for (const auto& c : cases) {
        Workspace ws;
        ws.write("archive.vrk", archive);
        ws.write("bin/names.txt", "\n/sub\na.txt\nB.BIN\n");
        ws.write("outside/victim", "precious");
        fs::create_directories(ws.path("archive.vrk.out"));
        c.plant(ws);
        const auto result = ws.run(e2e::unpackerPath(), kUnpacker);
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.standardError;
        EXPECT_EQ(ws.files("outside"), (Files{"victim"})) << c.what;
        EXPECT_EQ(ws.read("outside/victim"), "precious") << c.what;
        EXPECT_EQ(ws.read("archive.vrk"), archive) << c.what;
        EXPECT_EQ(ws.files(), c.outputTree) << c.what;
        // Checked first: reading a FIFO left in place would block.
        const auto type = fs::symlink_status(ws.path("archive.vrk.out/a.txt")).type();
        EXPECT_EQ(type, fs::file_type::regular) << c.what;
        if (type == fs::file_type::regular) {
            EXPECT_EQ(ws.read("archive.vrk.out/a.txt"), "abc") << c.what;
        }
    }
}

TEST(LinksInTheOutputTree, TheRootItselfMayBeALink) {
    Workspace ws;
    ws.write("archive.vrk", e2e::twoEntryArchive());
    fs::create_directories(ws.path("elsewhere"));
    fs::create_directory_symlink("elsewhere", ws.path("archive.vrk.out"));
    const auto result = ws.run(e2e::unpackerPath(), kUnpacker);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(ws.files("elsewhere"), (Files{"00001505/0ef57fd4", "7c78cdfe/0f0749ce"}));
}
#endif

// ---- names that would not survive a repack ----

struct RepackCase {
    const char* list;
    EntrySpec entry;
};

// Unpacked and packed again, every entry keeps its pair of hashes: a listed
// name the packer would read back as another hash gives way to the hex name.
TEST(NamesThatWouldNotSurviveARepack, GiveWayToHexNames) {
    const auto dir = [](std::u16string_view text) { return vrk::hashName(text); };
    const vrk::NameHash file = vrk::hashName(u"f.bin");
    const RepackCase cases[] = {
        {"\n12345678\n", {0x1505, vrk::hashName(u"12345678"), "named like a hex name"}},
        {"/a//b\nf.bin\n", {dir(u"/a//b"), file, "empty component"}},
        {"/c/\nf.bin\n", {dir(u"/c/"), file, "trailing slash"}},
        {"/.\nf.bin\n", {dir(u"/."), file, "dot"}},
        {"data\nf.bin\n", {dir(u"data"), file, "no leading slash"}},
        {"/x/./y\nf.bin\n", {dir(u"/x/./y"), file, "inner dot"}},
        {"/0000abcd\nf.bin\n", {dir(u"/0000abcd"), file, "a hex-named directory"}},
        {"\np/q\n", {0x1505, vrk::hashName(u"p/q"), "slash in a file name"}},
        {"\n.\n", {0x1505, vrk::hashName(u"."), "dot as a file name"}},
#ifdef _WIN32
        // Windows splits names at backslashes as well.
        {"/a\\b\nf.bin\n", {dir(u"/a\\b"), file, "backslash in a directory"}},
        {"\np\\q\n", {0x1505, vrk::hashName(u"p\\q"), "backslash in a file name"}},
#endif
    };
    for (const auto& c : cases) {
        Workspace ws;
        const std::string archive = e2e::packedArchive({c.entry});
        ws.write("archive.vrk", archive);
        ws.write("bin/names.txt", c.list);
        const auto unpacked = ws.run(e2e::unpackerPath(), kUnpacker);
        EXPECT_EQ(unpacked.exitCode, 0) << c.entry.data;
        EXPECT_EQ(linesIn(unpacked.standardError), 1u) << c.entry.data << unpacked.standardError;
        const auto packed = ws.run(e2e::packerPath(), kPacker);
        EXPECT_EQ(packed.exitCode, 0) << c.entry.data << packed.standardError;
        EXPECT_EQ(e2e::entriesOf(ws.read("new archive.vrk")), e2e::entriesOf(archive))
            << c.entry.data;
    }
}

// ---- hostile sizes ----

TEST(HostileSizes, ASparseTableBeyondTheFormatIsRefused) {
    Workspace ws;
    ws.write("archive.vrk", std::string("\xFF\xFF\xFF\xFF", 4));
    // Sparse where the file system allows it; where a file takes the space
    // it is given (Windows under Wine), 64 GiB must be free.
    std::error_code error;
    fs::resize_file(ws.path("archive.vrk"), 4 + 16 * 0xFFFFFFFFull, error);
    if (error) GTEST_SKIP() << "a 64 GiB file can't be made here: " << error.message();
    const auto result = ws.run(e2e::unpackerPath(), kUnpacker);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(linesIn(result.standardError), 1u) << result.standardError;
    EXPECT_EQ(result.standardError.rfind("vrkunpack: archive.vrk: damaged: ", 0), 0u)
        << result.standardError;
    EXPECT_FALSE(ws.exists("archive.vrk.out"));
}

TEST(HostileSizes, ASparseNameListIsReadAsAStream) {
    // A gibibyte of NUL bytes: every piece of it is the empty name, which
    // names the root. Read as a stream, it fits in far less memory than its
    // size, which the address-space limit shows (not under AddressSanitizer,
    // whose shadow memory needs more).
    Workspace ws;
    ws.write("archive.vrk", e2e::twoEntryArchive());
    ws.write("bin/names.txt", "");
    fs::resize_file(ws.path("bin/names.txt"), 1ull << 30);
#if defined(_WIN32)
    const auto result = ws.run(e2e::unpackerPath(), kUnpacker);
#else
    ws.install(e2e::unpackerPath(), kUnpacker);
#if defined(__SANITIZE_ADDRESS__)
    const auto result = shell(ws, std::string("exec ./") + kUnpacker);
#else
    const auto result = shell(ws, std::string("ulimit -v 262144; exec ./") + kUnpacker);
#endif
#endif
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(ws.files(), (Files{"0ef57fd4", "7c78cdfe/0f0749ce"}));
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
TEST(HostileSizes, ATableOfOnePairOverAndOverIsCheckedAndListedInBoundedMemory) {
    // A sparse table of zeros: every entry has the hashes 0/0 of all the
    // others, a warning each for check. check holds a few words per entry
    // whatever it finds, and list -l counts the distinct hashes without
    // holding every one, within limits that holding a finding or a hash of
    // every entry overruns (not under AddressSanitizer, whose shadow memory
    // takes no address-space limit). Only the end of the output is kept.
    struct Case {
        std::uint32_t entries;
        int limitKiB;
        std::string command;
        std::string lastLines;
        std::string standardError;
    };
    const Case cases[] = {
        {1u << 20, 56 * 1024, "check same.vrk",
         "1048576 entries, 0 errors, 1048575 warnings\nexit 0\n", ""},
        {1u << 21, 20 * 1024, "list -l --no-names same.vrk",
         "2097151  0  0  empty  00000000  00000000  00000000/00000000\nexit 0\n",
         "vrk: named 0 of 1 directories and 0 of 1 file names\n"},
    };
    Workspace ws;
    ws.install(e2e::vrkPath(), "bin/vrk");
    for (const auto& c : cases) {
        ws.write("same.vrk", e2e::rawArchive(c.entries, {}, ""));
        fs::resize_file(ws.path("same.vrk"), 4 + 16ull * c.entries);
        const auto result = shell(ws, "ulimit -v " + std::to_string(c.limitKiB) + "; { bin/vrk " +
                                          c.command + "; echo \"exit $?\"; } | tail -n 2");
        EXPECT_EQ(result.standardOutput, c.lastLines) << c.command;
        EXPECT_EQ(result.standardError, c.standardError) << c.command;
    }
}
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
TEST(HostileSizes, ALargeSparseTableIsEditedInAFewWordsAnEntry) {
    // 8 Mi entries, all but the first a zero record: 128 MiB of table that
    // take no space. update keeps every entry and adds one, rm keeps all
    // but the first; each must hold no more than 48 bytes an entry beyond
    // a fixed base, which the address-space limit shows (not under
    // AddressSanitizer, whose shadow memory takes no such limit).
    constexpr std::uint32_t kEntries = 1u << 23;
    constexpr std::uint64_t kLimitBytes = 48ull * kEntries + (64ull << 20);
    struct Case {
        std::string command;
        std::string standardError;
        std::uint64_t archiveBytes;
    };
    const Case cases[] = {
        {"update -j 1 --no-names sparse.vrk tree", "vrk: 0 replaced, 1 added, 0 unchanged\n",
         4 + 16ull * (kEntries + 1) + 3},
        {"rm -j 1 --no-names sparse.vrk 00000001/00000002",
         "vrk: 1 removed, " + std::to_string(kEntries - 1) + " kept\n", 4 + 16ull * (kEntries - 1)},
    };
    Workspace ws;
    ws.install(e2e::vrkPath(), "bin/vrk");
    ws.write("tree/new.txt", "new");
    for (const auto& c : cases) {
        ws.write("sparse.vrk", e2e::rawArchive(kEntries, {{0, 0, 1, 2}}, ""));
        fs::resize_file(ws.path("sparse.vrk"), 4 + 16ull * kEntries);
        const auto result = shell(ws, "ulimit -v " + std::to_string(kLimitBytes / 1024) +
                                          "; bin/vrk " + c.command + "; echo \"exit $?\"");
        EXPECT_EQ(result.standardOutput, "exit 0\n") << c.command;
        EXPECT_EQ(result.standardError, c.standardError) << c.command;
        EXPECT_EQ(fs::file_size(ws.path("sparse.vrk")), c.archiveBytes) << c.command;
    }
}
#endif

#ifndef _WIN32
// ---- limits and signals ----

TEST(FileSizeLimit, FailsTheWriteAndLeavesNoPartialFile) {
    Workspace ws;
    ws.write("archive.vrk", e2e::packedArchive({{1, 2, std::string(1500 * 1024, 'x')}}));
    const auto result = shell(ws, "ulimit -f 1000; exec " + e2e::unpackerPath());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.standardError.find("File too large"), std::string::npos)
        << result.standardError;
    EXPECT_EQ(ws.files(), Files{});
}

// A signal that lands while an entry is written removes it; whenever it
// lands, every file left in the tree is whole. The program is stopped as
// soon as its output appears, so that the signal most likely arrives
// mid-write, then terminated.
TEST(Signals, LeaveNoPartialEntryBehind) {
    Workspace ws;
    // The second entry: 256 MiB of zeros from a sparse stretch of the archive.
    const std::uint32_t size = 256u << 20;
    ws.write("archive.vrk", e2e::rawArchive(2, {{36, 5, 1, 2}, {41, size, 1, 3}}, "first"));
    fs::resize_file(ws.path("archive.vrk"), 41ull + size);
    ws.install(e2e::unpackerPath(), kUnpacker);
    const auto result = shell(
        ws, std::string("./") + kUnpacker +
                " & pid=$!; "
                "while [ ! -e archive.vrk.out/00000001/00000003 ] && kill -0 $pid 2>/dev/null; "
                "do :; done; "
                "kill -STOP $pid; kill -TERM $pid; kill -CONT $pid; wait $pid; echo $?");
    EXPECT_EQ(result.standardOutput, "143\n");  // 128 + SIGTERM: it died of the signal
    for (const auto& file : ws.files()) {
        if (file == "00000001/00000002")
            EXPECT_EQ(ws.read("archive.vrk.out/" + file), "first");
        else
            EXPECT_EQ(fs::file_size(ws.path("archive.vrk.out/" + file)), size) << file;
    }
}

// ---- true causes ----

TEST(DirectoriesThatCannotBeMade, AreNamedWithTheSystemsReason) {
    struct Case {
        const char* what;
        std::function<void(const Workspace&)> lock;
        std::string cause;
    };
    const Case cases[] = {
        {"a read-only working directory",
         [](const Workspace& ws) { fs::permissions(ws.root(), fs::perms(0555)); },
         "can't create directory archive.vrk.out: Permission denied"},
        {"a read-only output tree",
         [](const Workspace& ws) {
             fs::create_directories(ws.path("archive.vrk.out"));
             fs::permissions(ws.path("archive.vrk.out"), fs::perms(0555));
         },
         "can't create directory archive.vrk.out/sub: Permission denied"},
    };
    for (const auto& c : cases) {
        Workspace ws;
        ws.write("archive.vrk", e2e::twoEntryArchive());
        ws.write("bin/names.txt", "/sub\n");
        ws.install(e2e::unpackerPath(), kUnpacker);
        c.lock(ws);
        const auto result = runUnprivileged(ws, kUnpacker);
        fs::permissions(ws.root(), fs::perms(0755));
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_NE(result.standardError.find(c.cause), std::string::npos)
            << c.what << ": " << result.standardError;
        EXPECT_EQ(result.standardError.find("No such file"), std::string::npos)
            << c.what << ": " << result.standardError;
    }
}

// ---- unreadable name lists ----

TEST(UnreadableNameLists, AreAWarningAndTheRunGoesOnWithHexNames) {
    struct Case {
        const char* what;
        std::function<void(const Workspace&)> make;
        std::string cause;
    };
    const Case cases[] = {
        {"a directory",
         [](const Workspace& ws) { fs::create_directories(ws.path("bin/names.txt")); },
         "not a regular file"},
        {"no permission",
         [](const Workspace& ws) {
             ws.write("bin/names.txt", "a.txt\n");
             fs::permissions(ws.path("bin/names.txt"), fs::perms::none);
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        Workspace ws;
        ws.write("archive.vrk", e2e::twoEntryArchive());
        ws.install(e2e::unpackerPath(), kUnpacker);
        fs::permissions(ws.root(), fs::perms::all);  // the tree is made by whoever runs it
        c.make(ws);
        const auto result = runUnprivileged(ws, kUnpacker);
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(result.standardError,
                  "vrkunpack: names.txt: can't read the name list: " + c.cause +
                      "; going on without it\n")
            << c.what;
        EXPECT_EQ(ws.files(), (Files{"00001505/0ef57fd4", "7c78cdfe/0f0749ce"})) << c.what;
    }
    // A missing list stays silent.
    Workspace ws;
    ws.write("archive.vrk", e2e::twoEntryArchive());
    EXPECT_EQ(ws.run(e2e::unpackerPath(), kUnpacker).standardError, "");
}
#endif

// ---- inert messages ----

TEST(Messages, ShowHostileNamesEscaped) {
    // A refused name carrying a CSI (U+009B), a right-to-left override, an
    // escape and, on POSIX, a raw byte 0x9B that is not UTF-8.
#ifdef _WIN32
    const std::string hostile = "../\x1B[2Jtxt";
    const std::u16string decoded = u"../\x1B[2Jtxt";
    const std::string shown = "../\\x1B[2Jtxt";
#else
    const std::string hostile = "../\xC2\x9B" "31m\xE2\x80\xAE" "exe.\x9B\x1B[2J";
    const std::u16string decoded = u"../\u009B" u"31m\u202E" u"exe.\xDC9B\x1B[2J";
    const std::string shown = "../\\u{009B}31m\\u{202E}exe.\\x9B\\x1B[2J";
#endif
    Workspace ws;
    ws.write("bin/names.txt", hostile + "\n");
    ws.write("archive.vrk", e2e::packedArchive({{7, vrk::hashName(decoded), "x"}}));
    const auto result = ws.run(e2e::unpackerPath(), kUnpacker);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.standardError.find("(\"" + shown + "\")"), std::string::npos)
        << result.standardError;
    for (const char* raw : {"\x1B", "\xC2\x9B", "\xE2\x80\xAE"})
        EXPECT_EQ(result.standardError.find(raw), std::string::npos);
}

}  // namespace
