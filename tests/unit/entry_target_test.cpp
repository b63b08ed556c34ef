#include <gtest/gtest.h>

#include <string>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "vrkunpack/entry_target.h"

namespace {

using vrkunpack::NameTable;

// A table of the given names, read as lines of a list.
NameTable listing(std::initializer_list<std::string> names) {
    std::string lines;
    for (const auto& name : names) lines += name + "\n";
    NameTable table;
    platform::TextFile list = platform::textFromBytes(lines);
    vrkunpack::readNameList(table, list);
    return table;
}

TEST(ComposeEntryPath, RemovesOneLeadingSlashAndFlattens) {
    struct Case {
        std::u16string directory, file;
        std::u16string nested, flat;
    };
    const Case cases[] = {
        {u"/a/b", u"c.bin", u"a/b/c.bin", u"a%b%c.bin"},
        {u"", u"c.bin", u"c.bin", u"c.bin"},
        {u"0a1b2c3d", u"c.bin", u"0a1b2c3d/c.bin", u"0a1b2c3d%c.bin"},
        {u"//x", u"f", u"/x/f", u"%x%f"},
        {u"/d", u"", u"d/", u"d%"},
        {u"a\\b", u"c", u"a\\b/c", u"a\\b%c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vrkunpack::composeEntryPath(c.directory, c.file, false), c.nested);
        EXPECT_EQ(vrkunpack::composeEntryPath(c.directory, c.file, true), c.flat);
    }
}

TEST(HasParentComponent, OnlyWholeComponents) {
    for (std::u16string name : {u"..", u"/..", u"../x", u"/a/../b", u"a/.."})
        EXPECT_TRUE(vrkunpack::hasParentComponent(name)) << platform::displayText(name);
    for (std::u16string name : {u"", u"/", u"...", u"..a", u"a..", u"/a/.b/", u"."})
        EXPECT_FALSE(vrkunpack::hasParentComponent(name)) << platform::displayText(name);
#ifdef _WIN32
    EXPECT_TRUE(vrkunpack::hasParentComponent(u"a\\..\\b"));
#else
    EXPECT_FALSE(vrkunpack::hasParentComponent(u"a\\..\\b"));
#endif
}

TEST(PlanEntryTarget, ReadableWhereListedHexElsewhere) {
    const NameTable names = listing({"", "/data/maps", "level1.bin"});
    const auto target = vrkunpack::planEntryTarget(
        names, {36, 3, vrk::hashName(u"/data/maps"), vrk::hashName(u"level1.bin")}, false);
    EXPECT_EQ(target.path, u"archive.vrk.out/data/maps/level1.bin");
    EXPECT_EQ(target.fallbackPath, u"archive.vrk.out/" +
                                       vrk::formatHexName(vrk::hashName(u"/data/maps")) + u"/" +
                                       vrk::formatHexName(vrk::hashName(u"level1.bin")));

    const auto root = vrkunpack::planEntryTarget(names, {0, 0, 0x1505, 0x12345678}, true);
    EXPECT_EQ(root.path, u"archive.vrk.out/12345678");
    EXPECT_EQ(root.fallbackPath, u"archive.vrk.out/00001505%12345678");

    const auto unlisted = vrkunpack::planEntryTarget(NameTable{}, {0, 0, 0x1505, 0}, false);
    EXPECT_EQ(unlisted.path, u"archive.vrk.out/00001505/00000000");
    EXPECT_TRUE(unlisted.fallbackPath.empty());
}

TEST(PlanEntryTarget, NamesThatLeaveTheTreeBecomeHexNames) {
    const NameTable names = listing({"/../..", "../escape", "/ok"});
    const auto escaping = vrkunpack::planEntryTarget(
        names, {0, 0, vrk::hashName(u"/../.."), vrk::hashName(u"../escape")}, false);
    EXPECT_TRUE(escaping.refusedDirectoryName);
    EXPECT_TRUE(escaping.refusedFileName);
    EXPECT_EQ(escaping.path, u"archive.vrk.out/" + vrk::formatHexName(vrk::hashName(u"/../..")) +
                                 u"/" + vrk::formatHexName(vrk::hashName(u"../escape")));
    EXPECT_TRUE(escaping.fallbackPath.empty());

    const auto flat = vrkunpack::planEntryTarget(
        names, {0, 0, vrk::hashName(u"/ok"), vrk::hashName(u"../escape")}, true);
    EXPECT_FALSE(flat.refusedDirectoryName);
    EXPECT_TRUE(flat.refusedFileName);
    EXPECT_EQ(flat.path, u"archive.vrk.out/ok%" + vrk::formatHexName(vrk::hashName(u"../escape")));
}

}  // namespace
