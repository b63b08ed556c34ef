// Extraction over several threads writes what one thread writes: every
// file and directory with its bytes, standard output, standard error and
// the exit status, on an archive of the shapes that make threads meet:
// errors part way, hex names standing in for refused paths, names that
// would leave the tree, pairs of entries that write one file, files where
// another entry makes a directory, empty entries and entries above the copy
// buffer, more directories at once than are held open for the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

namespace fs = std::filesystem;
using e2e::hex;
using e2e::Workspace;
using Args = std::vector<std::string>;

vrk::NameHash h(std::u16string_view text) { return vrk::hashName(text); }

constexpr std::uint64_t kCopyBufferBytes = 1 << 20;

// One entry: the listed texts it is named by, or raw hashes.
struct Shape {
    vrk::NameHash dirHash = 0;
    vrk::NameHash nameHash = 0;
    std::string data;
    bool pastEnd = false;  // its offset lies past the end of the archive
};

std::string bytesOf(std::size_t index, std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((index * 131 + i * 7 + i / 251) & 0xFF);
    return data;
}

// The names the archive's listed entries use; "" names the root.
constexpr const char* kNameLines[] = {
    "", "/blocker", "blocker", "/late", "late", "/a", "b%c", "/a%b", "c", "../evil",
    "0000abcd", "/..", "big.bin", "bigger.bin", "x.bin", "twice.txt", "/deep/er/still",
    "f9998.bin", "f9999.bin"};

std::string namesText() {
    std::string text;
    for (int d = 0; d < 80; ++d) text.append("/d").append(std::to_string(d)).append("\n");
    for (int f = 0; f < 1500; ++f) text.append("f").append(std::to_string(f)).append(".bin\n");
    for (const char* line : kNameLines) text.append(line).append("\n");
    return text;
}

// "/d7", "f12.bin": an ASCII name with a number in it.
std::u16string numbered(std::string_view before, int number, std::string_view after) {
    std::string text(before);
    text.append(std::to_string(number)).append(after);
    return std::u16string(text.begin(), text.end());
}

// 1,500 ordinary entries in runs of ten through 80 directories, the last
// 200 of them each in the next directory (more directories at once than
// are held open for the threads), with the hard shapes among them.
std::vector<Shape> hardShapes() {
    std::vector<Shape> shapes;
    const auto ordinary = [&](int k) {
        const int dir = k < 1300 ? (k / 10) % 80 : k % 80;
        shapes.push_back({h(numbered("/d", dir, "")), h(numbered("f", k, ".bin")),
                          bytesOf(k, (k * 37) % 3001)});
    };
    for (int k = 0; k < 1500; ++k) {
        ordinary(k);
        switch (k) {
            case 3:  // data past the end, early: an error part way
                shapes.push_back({h(u"/d0"), h(u"f9999.bin"), "lost", true});
                break;
            case 40:  // empty entries, in a directory and in the root
                shapes.push_back({h(u"/d4"), h(u"x.bin"), ""});
                shapes.push_back({0x1505, h(u"x.bin"), ""});
                break;
            case 100:  // entries above the copy buffer: copied in chunks or by the kernel
                shapes.push_back({h(u"/deep/er/still"), h(u"big.bin"),
                                  bytesOf(1, kCopyBufferBytes + 17)});
                shapes.push_back({h(u"/deep/er/still"), h(u"bigger.bin"),
                                  bytesOf(2, 2 * kCopyBufferBytes + 3)});
                break;
            case 120:  // the same pair again, right after and far after: the later wins
                shapes.push_back({h(u"/d12"), h(u"f120.bin"), "second of a pair"});
                shapes.push_back({0x1505, h(u"twice.txt"), "first twice"});
                break;
            case 900: shapes.push_back({0x1505, h(u"twice.txt"), "third twice"}); break;
            case 300:  // listed names refused: a ".." component, a hex name of another value
                shapes.push_back({0x1505, h(u"twice.txt"), "second twice"});
                shapes.push_back({h(u"/d30"), h(u"../evil"), "evil"});
                shapes.push_back({h(u"/.."), h(u"f300.bin"), "up"});
                shapes.push_back({h(u"/d30"), h(u"0000abcd"), "not abcd"});
                shapes.push_back({h(u"/d31"), h(u"../evil"), "evil again, warned once"});
                break;
            case 400:  // a file, then a directory of the same path: hex names stand in
                shapes.push_back({0x1505, h(u"blocker"), "a file"});
                shapes.push_back({h(u"/blocker"), h(u"x.bin"), "below a file"});
                break;
            case 410:  // a directory, then a file of the same path
                shapes.push_back({h(u"/late"), h(u"x.bin"), "in late"});
                shapes.push_back({0x1505, h(u"late"), "a file where late is"});
                break;
            case 500:  // an empty file name: not a name a directory can hold
                shapes.push_back({h(u"/d50"), 0x1505, "unnamed"});
                break;
            case 600:  // two paths that flatten alike, a/b%c and a%b/c
                shapes.push_back({h(u"/a"), h(u"b%c"), "a/b%c"});
                shapes.push_back({h(u"/a%b"), h(u"c"), "a%b/c"});
                break;
            case 700:  // unnamed hashes
                shapes.push_back({0x12345678, 0x9abcdef0, "hex named"});
                shapes.push_back({0x12345678, h(u"x.bin"), "under a hex directory"});
                break;
            case 1200:  // late data past the end, after batches of threads' work
                shapes.push_back({h(u"/d40"), h(u"f9998.bin"), "lost too", true});
                break;
            default: break;
        }
    }
    return shapes;
}

std::string archiveOf(const std::vector<Shape>& shapes) {
    std::vector<vrk::EntryFields> table;
    std::string data;
    const std::uint64_t dataStart = 4 + 16 * static_cast<std::uint64_t>(shapes.size());
    for (const Shape& shape : shapes) {
        std::uint64_t offset = dataStart + data.size();
        if (shape.pastEnd) offset = 0xF0000000u;
        else data += shape.data;
        table.push_back({static_cast<std::uint32_t>(offset),
                         static_cast<std::uint32_t>(shape.data.size()), shape.dirHash,
                         shape.nameHash});
    }
    return e2e::rawArchive(static_cast<std::uint32_t>(shapes.size()), table, data);
}

// Everything below root: each directory, file and link with what it holds.
std::vector<std::string> snapshot(const Workspace& ws, const std::string& root) {
    std::vector<std::string> items;
    std::error_code error;
    const fs::path base = ws.path(root);
    for (auto it = fs::recursive_directory_iterator(base, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = fs::relative(it->path(), base).generic_string();
        if (it->is_symlink()) items.push_back("link " + relative);
        else if (it->is_directory()) items.push_back("dir " + relative);
        else items.push_back("file " + relative + " = " + ws.read(root + "/" + relative));
    }
    std::sort(items.begin(), items.end());
    return items;
}

struct Outcome {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
    std::vector<std::string> tree;
};

// Things that stand in the output tree before the run; with hexCopies, also
// what an earlier extraction without names left, as vrk extract looks for.
void prepareOutputTree(const Workspace& ws, const std::string& root, bool hexCopies) {
    // A directory where a file is to be: its creation fails on a thread.
    fs::create_directories(ws.path(root + "/d7/f77.bin"));
    // A file where the hex directory of /d9 is: d9's own entries are
    // written, but a refused one of them has nowhere to go.
    ws.write(root + "/" + hex(h(u"/d9")), "stands in the way");
    fs::create_directories(ws.path(root + "/d9/f95.bin"));
    // Files the run replaces, or -k keeps.
    ws.write(root + "/d0/f1.bin", "old f1");
    ws.write(root + "/twice.txt", "old twice");
    ws.write(root + "/d15/f150.bin", "old f150");
    // A file that holds its entry's data already.
    ws.write(root + "/d3/f30.bin", bytesOf(30, (30 * 37) % 3001));
    if (hexCopies) {
        ws.write(root + "/" + hex(h(u"/d1")) + "/" + hex(h(u"f10.bin")), bytesOf(10, 370));
        ws.write(root + "/" + hex(h(u"/d1")) + "/" + hex(h(u"f11.bin")), "edited f11");
        ws.write(root + "/d2/" + hex(h(u"f20.bin")), bytesOf(20, 740));
        ws.write(root + "/" + hex(h(u"/d2")) + "/f21.bin", bytesOf(21, 777));
    }
#ifndef _WIN32
    // A link in place of a directory is never followed.
    fs::create_directories(ws.path("elsewhere"));
    fs::create_directory_symlink("../elsewhere", ws.path(root + "/d8"));
#endif
}

struct Case {
    const char* what;
    Args args;  // -j N is added
    std::string root;
    bool unpacker = false;  // vrkunpack, at its default, against vrk extract -j 1
};

Outcome runCase(const Case& c, const std::string& archive, const std::string& jobs) {
    Workspace ws;
    ws.write("names.txt", namesText());
    ws.write("bin/names.txt", namesText());
    prepareOutputTree(ws, c.root, !c.unpacker);
    platform::ProcessResult result;
    if (c.unpacker && jobs != "1") {
        ws.write("archive.vrk", archive);
        result = ws.run(e2e::unpackerPath(), "bin/vrkunpack", c.args);
    } else {
        ws.write(c.unpacker ? "archive.vrk" : "game.vrk", archive);
        Args args = c.args;
        if (c.unpacker) {
            args = {"extract", "archive.vrk", "-C", c.root, "--overwrite"};
            if (!c.args.empty()) args.push_back("--flat");
        }
        args.insert(args.end(), {"-j", jobs});
        result = ws.run(e2e::vrkPath(), "bin/vrk", args);
        if (c.unpacker) {  // vrkunpack's messages name the program that way
            std::string renamed;
            for (const std::string& line : e2e::linesOf(result.standardError))
                renamed.append("vrkunpack").append(line, 3).append("\n");
            result.standardError = renamed;
        }
    }
#ifndef _WIN32
    EXPECT_TRUE(fs::is_empty(ws.path("elsewhere"))) << c.what << " wrote through a link";
#endif
    return {result.exitCode, result.standardOutput, result.standardError, snapshot(ws, c.root)};
}

bool has(const std::vector<std::string>& tree, const std::string& item) {
    return std::find(tree.begin(), tree.end(), item) != tree.end();
}

TEST(ExtractJobs, WriteWhatOneThreadWrites) {
    const std::string archive = archiveOf(hardShapes());
    const Case cases[] = {
        {"extract", {"extract", "game.vrk", "-C", "out"}, "out"},
        {"extract --flat", {"extract", "game.vrk", "-C", "out", "--flat"}, "out"},
        {"extract by patterns",
         {"extract", "game.vrk", "-C", "out", "d1*/**", "*.bin", "nothing/*"},
         "out"},
        {"extract -k", {"extract", "game.vrk", "-C", "out", "-k"}, "out"},
        {"extract --overwrite", {"extract", "game.vrk", "-C", "out", "--overwrite"}, "out"},
        {"extract -v", {"extract", "game.vrk", "-C", "out", "-v"}, "out"},
        {"extract -k -v --flat", {"extract", "-kv", "--flat", "game.vrk", "-C", "out"}, "out"},
        {"vrkunpack", {}, "archive.vrk.out", true},
        {"vrkunpack flat", {"flat"}, "archive.vrk.out", true},
    };
    for (const Case& c : cases) {
        const Outcome one = runCase(c, archive, "1");
        const Outcome four = runCase(c, archive, "4");
        EXPECT_EQ(four.exitCode, one.exitCode) << c.what;
        EXPECT_EQ(four.standardOutput, one.standardOutput) << c.what;
        EXPECT_EQ(four.standardError, one.standardError) << c.what;
        EXPECT_EQ(four.tree, one.tree) << c.what;

        // What one thread wrote has the hard shapes in it: the comparison
        // above is not of two runs that stopped early alike.
        EXPECT_EQ(one.exitCode, 1) << c.what;
        EXPECT_NE(one.standardError.find("run past the end"), std::string::npos) << c.what;
        EXPECT_GT(one.tree.size(), 300u) << c.what;
    }
}

// The shapes land where they should at any number of threads.
TEST(ExtractJobs, EveryShapeLandsAsOneThreadPutsIt) {
    const std::vector<Shape> shapes = hardShapes();
    const std::string archive = archiveOf(shapes);
    const auto indexOf = [&](std::u16string_view dir, std::u16string_view name) {
        return std::find_if(shapes.begin(), shapes.end(), [&](const Shape& shape) {
                   return shape.dirHash == h(dir) && shape.nameHash == h(name);
               }) - shapes.begin();
    };
    const Case nested{"extract", {"extract", "game.vrk", "-C", "out"}, "out"};
    const Outcome four = runCase(nested, archive, "4");
    const std::string& errors = four.standardError;
    // Later entries of a pair win. Files that stood there with other bytes
    // are left and named once at the end; one with the entry's bytes is
    // left silently.
    EXPECT_TRUE(has(four.tree, "file d12/f120.bin = second of a pair"));
    EXPECT_TRUE(has(four.tree, "file twice.txt = old twice"));
    EXPECT_TRUE(has(four.tree, "file d0/f1.bin = old f1"));
    EXPECT_TRUE(has(four.tree, "file d3/f30.bin = " + bytesOf(30, 1110)));
    EXPECT_EQ(e2e::linesOf(errors).back(),
              "vrk: 3 files differ from their entries and were left as they are, the first "
              "out/d0/f1.bin; --overwrite replaces them");
    // Copies under hex names that hold the entry's bytes are gone, and the
    // hex directory they leave empty; one with other bytes stays, named.
    const std::string d1 = hex(h(u"/d1")), d2 = hex(h(u"/d2"));
    EXPECT_FALSE(has(four.tree, "file " + d1 + "/" + hex(h(u"f10.bin")) + " = " + bytesOf(10, 370)));
    EXPECT_TRUE(has(four.tree, "file " + d1 + "/" + hex(h(u"f11.bin")) + " = edited f11"));
    EXPECT_FALSE(has(four.tree, "file d2/" + hex(h(u"f20.bin")) + " = " + bytesOf(20, 740)));
    EXPECT_FALSE(has(four.tree, "dir " + d2));
    EXPECT_TRUE(has(four.tree, "file d2/f21.bin = " + bytesOf(21, 777)));
    EXPECT_NE(errors.find("vrk: entry " + std::to_string(indexOf(u"/d1", u"f11.bin")) +
                          " (out/d1/f11.bin): out/" + d1 + "/" + hex(h(u"f11.bin")) +
                          ", under its hex names, holds other bytes and was left as it is\n"),
              std::string::npos)
        << errors;
    // Sizes 0 and above the copy buffer.
    EXPECT_TRUE(has(four.tree, "file x.bin = "));
    EXPECT_TRUE(has(four.tree, "file deep/er/still/bigger.bin = " +
                                   bytesOf(2, 2 * kCopyBufferBytes + 3)));
    // A file stands where a later entry wants a directory, and the other
    // way round: hex names stand in, with a warning each.
    EXPECT_TRUE(has(four.tree, "file blocker = a file"));
    EXPECT_TRUE(has(four.tree, "file " + hex(h(u"/blocker")) + "/" + hex(h(u"x.bin")) +
                                   " = below a file"));
    EXPECT_TRUE(has(four.tree, "file late/x.bin = in late"));
    EXPECT_TRUE(has(four.tree, "file " + hex(0x1505) + "/" + hex(h(u"late")) +
                                   " = a file where late is"));
    // A thread's file refused by a directory in its place, and a name no
    // directory can hold: hex names; with those refused too, an error.
    EXPECT_TRUE(has(four.tree, "file " + hex(h(u"/d7")) + "/" + hex(h(u"f77.bin")) + " = " +
                                   bytesOf(77, (77 * 37) % 3001)));
    EXPECT_TRUE(has(four.tree, "file " + hex(h(u"/d50")) + "/" + hex(0x1505) + " = unnamed"));
    EXPECT_NE(errors.find("vrk: entry " + std::to_string(indexOf(u"/d9", u"f95.bin")) + " (out/" +
                          hex(h(u"/d9")) + "/" + hex(h(u"f95.bin")) +
                          "): can't create directory out/" + hex(h(u"/d9"))),
              std::string::npos)
        << errors;
    // Refused listed names are warned of once each.
    EXPECT_NE(errors.find("(\"../evil\") has a \"..\" component"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("(\"../evil\")"), errors.rfind("(\"../evil\")")) << errors;
    EXPECT_NE(errors.find("(\"0000abcd\") would be packed again"), std::string::npos) << errors;
    EXPECT_TRUE(has(four.tree, "file " + hex(h(u"/..")) + "/f300.bin = up"));
}

#ifndef _WIN32
// A signal while several threads write files removes every one of them;
// whenever it lands, each file left is whole. The program is stopped once
// all four files have appeared, so that the signal most likely finds them
// all being written, then terminated.
TEST(ExtractJobs, ASignalRemovesTheFileOfEveryThread) {
    Workspace ws;
    // Four entries of 64 MiB of zeros, from a sparse stretch of the archive.
    constexpr std::uint32_t kSize = 64u << 20;
    constexpr std::uint32_t kDataStart = 4 + 16 * 4;
    std::vector<vrk::EntryFields> table;
    for (std::uint32_t i = 0; i < 4; ++i)
        table.push_back({kDataStart + i * kSize, kSize, 1, 10 + i});
    ws.write("game.vrk", e2e::rawArchive(4, table, ""));
    fs::resize_file(ws.path("game.vrk"), kDataStart + 4ull * kSize);
    ws.install(e2e::vrkPath(), "bin/vrk");
    const auto result = platform::runProcess(
        "/bin/sh",
        {"sh", "-c",
         "./bin/vrk extract game.vrk -C out -j 4 & pid=$!; "
         "while [ \"$(ls out/00000001 2>/dev/null | wc -l)\" -lt 4 ] && kill -0 $pid 2>/dev/null; "
         "do :; done; "
         "kill -STOP $pid; kill -TERM $pid; kill -CONT $pid; wait $pid; echo $?"},
        ws.root().string());
    EXPECT_EQ(result.standardOutput, "143\n");  // 128 + SIGTERM: it died of the signal
    for (const std::string& file : ws.files("out"))
        EXPECT_EQ(fs::file_size(ws.path("out/" + file)), kSize) << file;
}
#endif

}  // namespace
