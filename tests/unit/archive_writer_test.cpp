// The archive is replaced only by a complete write: every failure leaves
// the old archive as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/workspace.h"
#include "pack/archive_writer.h"

namespace {

using e2e::widePath;
using e2e::Workspace;

// GoogleTest builds a new fixture for each test, so what one test does to the workspace does not
// reach the next.
class ArchiveWriter : public ::testing::Test {
protected:
    ArchiveWriter() {
        ws.write("old.vrk", "previous archive");
        ws.write("src/a", "abc");
        ws.write("src/b", "de");
    }

    // A tree of the two source files with sizes as given, laid out.
    pack::SourceTree treeOf(std::uint64_t sizeOfA, std::uint64_t sizeOfB) {
        // The sizes are claims and are not compared with the disk here. A test plays a file that
        // changed after the walk by passing a size other than the real 3 or 2.
        pack::SourceTree tree;
        // Offsets and sizes start as 0 and are filled in by assignOffsets() below. Table, files
        // and sizes must keep the same order, as they are matched by index.
        tree.table = {vrk::encodeTableEntry(0, 0, 1, 2), vrk::encodeTableEntry(0, 0, 3, 4)};
        tree.files = {{widePath(ws.path("src/a")), sizeOfA},
                      {widePath(ws.path("src/b")), sizeOfB}};
        const std::uint64_t sizes[] = {sizeOfA, sizeOfB};
        EXPECT_TRUE(vrk::assignOffsets(tree.table, sizes).ok());
        return tree;
    }

    void expectOldArchiveAlone() {
        EXPECT_EQ(ws.read("old.vrk"), "previous archive");
        // The full listing is what would show a temporary file left in the workspace.
        EXPECT_EQ(ws.files("."), (std::vector<std::string>{"old.vrk", "src/a", "src/b"}));
    }

    Workspace ws;
};

TEST_F(ArchiveWriter, ReplacesTheTargetWithTheWholeArchive) {
    auto written = pack::writeArchive(treeOf(3, 2), widePath(ws.path("old.vrk")));
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(e2e::entriesOf(ws.read("old.vrk")),
              (std::vector<e2e::ArchiveEntry>{{1, 2, "abc"}, {3, 4, "de"}}));
    // The 4-byte count, two table entries of 16 bytes, and 3 + 2 bytes of data.
    EXPECT_EQ(ws.read("old.vrk").size(), 4u + 32u + 5u);
    EXPECT_EQ(ws.files("."), (std::vector<std::string>{"old.vrk", "src/a", "src/b"}));
}

TEST_F(ArchiveWriter, FailuresLeaveTheOldArchive) {
    struct Case {
        const char* what;
        std::uint64_t sizeOfA, sizeOfB;
        bool removeB;
        const char* message;
    };
    // One file is wrong in each row, so the message must name that one: a has 3 bytes against a
    // claimed 2, then b has 2 against a claimed 3, then b is gone.
    const Case cases[] = {
        {"file grew since the walk", 2, 2, false, "src/a: changed while packing"},
        {"file shrank since the walk", 3, 3, false, "src/b: changed while packing"},
        {"file removed since the walk", 3, 2, true, "src/b: can't open"},
    };
    for (const auto& c : cases) {
        if (c.removeB) std::filesystem::remove(ws.path("src/b"));
        auto written = pack::writeArchive(treeOf(c.sizeOfA, c.sizeOfB),
                                             widePath(ws.path("old.vrk")));
        ASSERT_FALSE(written.ok()) << c.what;
        EXPECT_NE(written.error().find(c.message), std::string::npos) << written.error();
        // Put back before the check below, which expects src/b in the listing, and for any row
        // that follows.
        if (c.removeB) ws.write("src/b", "de");
        expectOldArchiveAlone();
    }
}

TEST_F(ArchiveWriter, TargetThatCannotBeReplaced) {
    // A directory stands where the archive should go: refused before
    // anything is written.
    std::filesystem::create_directories(ws.path("dir.vrk/inside"));
    auto written = pack::writeArchive(treeOf(3, 2), widePath(ws.path("dir.vrk")));
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("can't write"), std::string::npos) << written.error();
    EXPECT_TRUE(std::filesystem::is_directory(ws.path("dir.vrk/inside")));
    // files() leaves out directories, so dir.vrk and the empty one inside it don't appear; an
    // extra name would be a leftover file.
    EXPECT_EQ(ws.files("."), (std::vector<std::string>{"old.vrk", "src/a", "src/b"}));
    // No directory to put even the temporary file in.
    EXPECT_FALSE(pack::writeArchive(treeOf(3, 2), widePath(ws.path("missing/x.vrk"))).ok());
}

}  // namespace
