// The mount's index against the tree extraction really writes: each case
// is extracted to disk and indexed, and both trees must hold the same
// directories and the same files with the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "mount/file_reads.h"
#include "mount/tree_index.h"
#include "platform/name_codec.h"
#include "report/diagnostics.h"
#include "tests/e2e/workspace.h"
#include "unpack/extraction.h"

namespace {

namespace fs = std::filesystem;
using fixtures::EntrySpec;
using vrk::hashName;

// Path below the root -> file bytes, or "<dir>" for a directory.
using Tree = std::map<std::string, std::string>;
const std::string kDirectory = "<dir>";

// Keys each item by its path relative to root, to match the paths collect builds from node names.
// Directories get entries of their own, so an empty directory differs from none.
Tree treeOnDisk(const fs::path& root) {
    Tree tree;
    // A run that writes nothing may leave no directory, and the iterator throws on a path that
    // does not exist.
    if (!fs::exists(root)) return tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(item.path(), root).string();
        if (item.is_directory()) {
            tree[path] = kDirectory;
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            tree[path] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// Walks the index depth first and reads file bytes through the mount's own read function, so
// contents are compared as well as names. The prefix is empty or ends in a slash. It returns void
// because the ASSERT macros need that; a failed one ends only the current call, and its callers go
// on.
void collect(const mount::TreeIndex& index, platform::File archive, mount::NodeId directory,
             const std::string& prefix, Tree& tree) {
    for (const mount::NodeId child : mount::childrenOf(index, directory)) {
        const std::string path = prefix + std::string(mount::nodeName(index, child));
        const mount::TreeNode& node = index.nodes[child];
        if (node.directory) {
            tree[path] = kDirectory;
            collect(index, archive, child, path + "/", tree);
            continue;
        }
        // The buffer has exactly the entry's size, so a full read must return that number; for an
        // empty entry both are 0.
        std::vector<std::byte> bytes(node.count);
        const auto read = mount::readFileBytes(archive, node, 0, bytes);
        ASSERT_TRUE(read) << path;
        ASSERT_EQ(*read, bytes.size()) << path;
        tree[path] = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

struct Outcome {
    Tree extracted;
    Tree indexed;
    mount::IndexCounts counts;
};

// Feeds the same open archive and name table to extraction and then to the index, so the two trees
// can differ only by how each side places or reads entries. If the archive does not open, both
// trees stay empty.
Outcome extractAndIndex(const e2e::Workspace& workspace, const std::string& archiveBytes,
                        const std::string& listBytes) {
    workspace.write("game.vrk", archiveBytes);
    unpack::NameTable names;
    platform::TextFile list = platform::textFromBytes(listBytes);
    unpack::readNameList(names, list);
    auto opened = unpack::openArchive(e2e::widePath(workspace.path("game.vrk")));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // an Outcome; the check below stops the work instead.
    EXPECT_TRUE(opened);
    Outcome outcome;
    if (!opened) return outcome;
    unpack::ArchiveInput& archive = opened.value();

    report::Diagnostics diagnostics{"test"};
    unpack::ExtractionRun run{.archive = archive,
                              .names = names,
                              .diagnostics = diagnostics,
                              .tree = unpack::outputTreeAt(e2e::widePath(workspace.path("out")))};
    unpack::extractEntries(
        run, [](std::uint32_t, const vrk::EntryFields&) { return true; },
        [](std::uint32_t, const vrk::EntryFields&, const unpack::EntryOutcome&) {});
    unpack::finishExtraction(run);
    outcome.extracted = treeOnDisk(workspace.path("out"));

    auto index = mount::buildTreeIndex(archive, names, outcome.counts);
    EXPECT_TRUE(index);
    // The empty prefix leaves top-level paths without a leading slash, like those of fs::relative.
    // The archive must still be open, since collect reads contents from it.
    if (index) collect(index.value(), archive.file, mount::kRootNode, "", outcome.indexed);
    unpack::closeArchive(archive);
    return outcome;
}

struct Case {
    const char* what;
    std::string archive;
    std::string list;
    Tree expected;  // what both trees hold
};

// The hex name of a hash. Directories are hashed by their whole path with the leading slash, files
// by their name alone, hence hexOf(u"/data") beside hexOf(u"x.bin").
std::string hexOf(std::u16string_view name) { return e2e::hex(hashName(name)); }

// Entry order matters in these cases. With a file "data" already in the root, x.bin of /data goes
// to the hex of /data, then the hex of x.bin; if a file blocks the hex directory too, the entry is
// lost. A second entry of the same directory and name replaces the bytes of the first.
std::vector<Case> cases() {
    const vrk::NameHash root = vrk::kRootDirectoryHash;
    const vrk::NameHash data = hashName(u"/data"), maps = hashName(u"/data/maps");
    const vrk::NameHash unnamed = 0x1234abcd;
    // In the raw archive the four data bytes lie at 52 to 55. Entry 52+4 ends exactly at the end,
    // 56, and stays; 54+9 reaches 63 and is left out; an entry of size 0 is kept even at 4000.
    return {
        {"named, and hex where no line names a hash",
         fixtures::packedArchive({{maps, hashName(u"level1.bin"), "L1"},
                                  {root, hashName(u"readme.txt"), "hi"},
                                  {unnamed, hashName(u"level1.bin"), "U"},
                                  {maps, 0x0000beef, "B"}}),
         "\n/data/maps\n/data\nlevel1.bin\nreadme.txt\n",
         {{"data", kDirectory},
          {"data/maps", kDirectory},
          {"data/maps/level1.bin", "L1"},
          {"data/maps/0000beef", "B"},
          {"readme.txt", "hi"},
          {"1234abcd", kDirectory},
          {"1234abcd/level1.bin", "U"}}},
        {"the later of two entries of one pair",
         fixtures::packedArchive({{data, hashName(u"a.bin"), "first"},
                                  {data, hashName(u"a.bin"), "second"}}),
         "/data\na.bin\n",
         {{"data", kDirectory}, {"data/a.bin", "second"}}},
        {"a file where a later entry needs a directory, and the other way round",
         fixtures::packedArchive({{root, hashName(u"data"), "file"},
                                  {data, hashName(u"x.bin"), "X"},
                                  {maps, hashName(u"y.bin"), "Y"},
                                  {data, hashName(u"maps"), "M"}}),
         "\n/data\n/data/maps\ndata\nx.bin\ny.bin\nmaps\n",
         {{"data", "file"},
          {hexOf(u"/data"), kDirectory},
          {hexOf(u"/data") + "/" + hexOf(u"x.bin"), "X"},
          {hexOf(u"/data/maps"), kDirectory},
          {hexOf(u"/data/maps") + "/" + hexOf(u"y.bin"), "Y"},
          {hexOf(u"/data") + "/" + hexOf(u"maps"), "M"}}},
        // The empty line names the root and, as a file name, an empty name.
        {"refused names: a parent component, a file name of hex form, an empty name",
         fixtures::packedArchive({{hashName(u"/../up"), hashName(u"f"), "1"},
                                  {root, hashName(u"0000beef"), "2"},
                                  {data, hashName(u""), "3"}}),
         "/../up\nf\n0000beef\n/data\n\n",
         {{hexOf(u"/../up"), kDirectory},
          {hexOf(u"/../up") + "/f", "1"},
          {hexOf(u"0000beef"), "2"},
          {"data", kDirectory},  // made before its file's empty name failed
          {hexOf(u"/data"), kDirectory},
          {hexOf(u"/data") + "/" + hexOf(u""), "3"}}},
        {"a name that is not UTF-8 keeps its bytes",
         fixtures::packedArchive(
             {{root, hashName(platform::decodeName("\xe9t\xe9.txt")), "latin-1"}}),
         "\n\xe9t\xe9.txt\n",
         {{"\xe9t\xe9.txt", "latin-1"}}},
        {"data past the end left out; an empty entry anywhere kept",
         fixtures::rawArchive(3,
                              {{52, 4, root, hashName(u"whole")},
                               {54, 9, root, hashName(u"cut")},
                               {4000, 0, root, hashName(u"empty")}},
                              "abcd"),
         "\nwhole\ncut\nempty\n",
         {{"whole", "abcd"}, {"empty", ""}}},
        {"neither path can hold it: its hex directory is a file",
         fixtures::packedArchive({{root, unnamed, "file"}, {unnamed, 0x00000001, "lost"}}), "\n",
         {{"1234abcd", "file"}}},
    };
}

TEST(MountTreeIndex, HoldsWhatExtractionWrites) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        e2e::Workspace workspace;
        const Outcome outcome = extractAndIndex(workspace, c.archive, c.list);
        EXPECT_EQ(outcome.extracted, c.expected);
        // Compared with what extraction wrote, not with the expected tree, so a failure here alone
        // points at the index.
        EXPECT_EQ(outcome.indexed, outcome.extracted);
    }
}

// The first entry becomes the file "data". The second, 54+9, passes the end at 56 and makes no
// directory. The third needs /data as a directory, finds the file there and moves to its hex path.
// That leaves two files and one directory, the hex one; the root is not counted.
TEST(MountTreeIndex, CountsWhatItLeftOutOrMoved) {
    e2e::Workspace workspace;
    const Outcome outcome = extractAndIndex(
        workspace,
        fixtures::rawArchive(3,
                             {{52, 4, vrk::kRootDirectoryHash, hashName(u"data")},
                              {54, 9, 1, 2},
                              {52, 4, hashName(u"/data"), hashName(u"x")}},
                             "abcd"),
        "\ndata\n/data\nx\n");
    EXPECT_EQ(outcome.counts.pastEnd, 1u);
    EXPECT_EQ(outcome.counts.onHexPath, 1u);
    EXPECT_EQ(outcome.counts.files, 2u);
    EXPECT_EQ(outcome.counts.directories, 1u);
}

TEST(MountTreeIndex, LooksUpOnlyWholeNamesInTheirOwnDirectory) {
    mount::TreeIndex index = mount::emptyTreeIndex();
    bool onHexPath = false;
    // The offset becomes the node's first, so a file's number can be read back from the node that
    // a lookup finds.
    const auto place = [&](std::u16string path, std::uint32_t offset) {
        unpack::EntryTarget target;
        target.path = std::move(path);
        return mount::placeEntry(index, target, {offset, 1, 0, 0}, onHexPath);
    };
    // Enough nodes that the lookup table grows several times on the way.
    for (std::uint32_t i = 0; i < 5000; ++i) {
        // File i goes to directory i % 7: f10 to d3, f11 to d4, f1 to d1.
        std::u16string path = u"d";
        path.append(platform::decodeName(std::to_string(i % 7))).append(u"/f");
        path.append(platform::decodeName(std::to_string(i)));
        ASSERT_TRUE(place(std::move(path), i));
    }
    mount::finishTreeIndex(index);
    const auto d3 = mount::findChild(index, mount::kRootNode, "d3");
    ASSERT_TRUE(d3);
    const auto f10 = mount::findChild(index, *d3, "f10");
    ASSERT_TRUE(f10);
    EXPECT_EQ(index.nodes[*f10].first, 10u);
    EXPECT_FALSE(mount::findChild(index, *d3, "f11"));  // in d4
    // Here f1 is also the start of d3's own f10, so a match by prefix would show.
    EXPECT_FALSE(mount::findChild(index, *d3, "f1"));
    EXPECT_FALSE(mount::findChild(index, mount::kRootNode, "f10"));
    EXPECT_EQ(mount::childrenOf(index, mount::kRootNode).size(), 7u);
    std::size_t files = 0;
    for (const mount::NodeId d : mount::childrenOf(index, mount::kRootNode))
        files += mount::childrenOf(index, d).size();
    // The seven directories together hold each file once; a child lost or listed twice would
    // change the sum.
    EXPECT_EQ(files, 5000u);
}

TEST(MountFileReads, ServesTheEntryAndFailsWhereTheArchiveEnds) {
    e2e::Workspace workspace;
    workspace.write("a.bin", "0123456789");
    auto file = platform::openForRead(e2e::widePath(workspace.path("a.bin")));
    ASSERT_TRUE(file);
    const mount::TreeNode entry{.first = 2, .count = 6};  // "234567"
    const mount::TreeNode beyond{.first = 8, .count = 4};  // the archive holds 2 of its 4
    struct ReadCase {
        const mount::TreeNode& node;
        std::uint64_t offset;
        std::size_t asked;
        // No value means the read must fail; an empty string means it succeeds with 0 bytes, as at
        // or past the end of the entry.
        std::optional<std::string> expected;
    };
    // Offsets count from the start of the entry, and a read is cut at the entry's end: offset 4 of
    // 6 bytes gives "67" however much is asked. For the entry at 8 in a file of 10 bytes, two
    // bytes can be served, but four need bytes 8 to 11 and fail.
    const ReadCase reads[] = {
        {entry, 0, 100, "234567"}, {entry, 4, 100, "67"},  {entry, 1, 2, "34"},
        {entry, 6, 10, ""},        {entry, 60, 10, ""},    {beyond, 0, 4, std::nullopt},
        {beyond, 0, 2, "89"},      {beyond, 2, 1, std::nullopt},
    };
    for (const ReadCase& r : reads) {
        std::vector<std::byte> buffer(r.asked);
        const auto read = mount::readFileBytes(file.value(), r.node, r.offset, buffer);
        SCOPED_TRACE(std::to_string(r.node.first) + "+" + std::to_string(r.offset));
        ASSERT_EQ(read.has_value(), r.expected.has_value());
        if (read) {
            // Only the bytes reported as read are compared, as the buffer may be longer than the
            // entry.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), *read),
                      *r.expected);
        }
    }
    platform::closeFile(file.value());
}

}  // namespace
