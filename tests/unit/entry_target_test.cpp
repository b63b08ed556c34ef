/*
 * Checks how an entry's two hashes become output paths. A short name list is read into a
 * NameTable, planEntryTarget looks up the directory hash and the file hash in it, and the target
 * holds a path, a fallback path and, for both parts, the text used and any refusal. A part that is
 * unlisted or refused is written as the eight hex digits of its hash. The last test passes a
 * planned target on to hexCopyPaths, which gives the other spellings of the same entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/name_codec.h"
#include "platform/platform.h"
#include "unpack/entry_target.h"
#include "unpack/hex_copies.h"

namespace {

using unpack::NameTable;

// A table of the given names, read as lines of a list.
NameTable listing(std::initializer_list<std::string> names) {
    // Every name gets its own newline, so an empty name becomes an empty line instead of
    // vanishing. The root directory cases need this, as the root's name is the empty text.
    std::string lines;
    for (const auto& name : names) lines += name + "\n";
    NameTable table;
    platform::TextFile list = platform::textFromBytes(lines);
    unpack::readNameList(table, list);
    return table;
}

// One leading slash goes, so //x with f keeps the second and gives /x/f. The flat form turns the
// remaining slashes into percent signs, the joining one included. An empty directory adds no
// separator, but an empty file name still leaves one, as in d/.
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
        EXPECT_EQ(unpack::composeEntryPath(c.directory, c.file, false), c.nested);
        EXPECT_EQ(unpack::composeEntryPath(c.directory, c.file, true), c.flat);
    }
}

// Two dots count only when they fill a whole component, between slashes or the ends of the text;
// ..a and three dots are ordinary names.
TEST(HasParentComponent, OnlyWholeComponents) {
    for (std::u16string name : {u"..", u"/..", u"../x", u"/a/../b", u"a/.."})
        EXPECT_TRUE(unpack::hasParentComponent(name)) << platform::displayText(name);
    for (std::u16string name : {u"", u"/", u"...", u"..a", u"a..", u"/a/.b/", u"."})
        EXPECT_FALSE(unpack::hasParentComponent(name)) << platform::displayText(name);
#ifdef _WIN32
    // On Windows a backslash separates components too, so the dots stand alone here. Elsewhere it
    // is an ordinary character and the whole text is one component.
    EXPECT_TRUE(unpack::hasParentComponent(u"a\\..\\b"));
#else
    EXPECT_FALSE(unpack::hasParentComponent(u"a\\..\\b"));
#endif
}

TEST(PlanEntryTarget, ReadableWhereListedHexElsewhere) {
    const NameTable names = listing({"", "/data/maps", "level1.bin"});
    const auto target = unpack::planEntryTarget(
        names, {36, 3, vrk::hashName(u"/data/maps"), vrk::hashName(u"level1.bin")}, false);
    EXPECT_EQ(target.path, u"data/maps/level1.bin");
    EXPECT_EQ(target.fallbackPath, vrk::formatHexName(vrk::hashName(u"/data/maps")) + u"/" +
                                       vrk::formatHexName(vrk::hashName(u"level1.bin")));

    // The listed root name is empty, so the path is the file part alone. In hex the root does have
    // a name, 00001505, so the fallback gains a directory part, joined by a percent sign because
    // the form is flat.
    const auto root = unpack::planEntryTarget(names, {0, 0, 0x1505, 0x12345678}, true);
    EXPECT_EQ(root.path, u"12345678");
    EXPECT_EQ(root.fallbackPath, u"00001505%12345678");

    // With nothing listed the path is all hex already, so there is no different form to fall back
    // to.
    const auto unlisted = unpack::planEntryTarget(NameTable{}, {0, 0, 0x1505, 0}, false);
    EXPECT_EQ(unlisted.path, u"00001505/00000000");
    EXPECT_TRUE(unlisted.fallbackPath.empty());
}

TEST(PlanEntryTarget, NamesThatLeaveTheTreeBecomeHexNames) {
    using unpack::Refusal;
    const NameTable names = listing({"/../..", "../escape", "/ok"});
    const auto escaping = unpack::planEntryTarget(
        names, {0, 0, vrk::hashName(u"/../.."), vrk::hashName(u"../escape")}, false);
    EXPECT_EQ(escaping.directory.refusal, Refusal::LeavesTree);
    EXPECT_EQ(escaping.file.refusal, Refusal::LeavesTree);
    EXPECT_EQ(escaping.path, vrk::formatHexName(vrk::hashName(u"/../..")) + u"/" +
                                 vrk::formatHexName(vrk::hashName(u"../escape")));
    EXPECT_TRUE(escaping.fallbackPath.empty());

    // Refusal is decided for each part by itself: /ok stays readable while the file name beside it
    // turns to hex. The flat form does not excuse a parent component.
    const auto flat = unpack::planEntryTarget(
        names, {0, 0, vrk::hashName(u"/ok"), vrk::hashName(u"../escape")}, true);
    EXPECT_EQ(flat.directory.refusal, Refusal::None);
    EXPECT_EQ(flat.file.refusal, Refusal::LeavesTree);
    EXPECT_EQ(flat.path, u"ok%" + vrk::formatHexName(vrk::hashName(u"../escape")));
}

// Names the packer would read back as another hash: refused in the nested
// form, kept in the flat one.
TEST(PlanEntryTarget, NamesThatDoNotPackBackBecomeHexNames) {
    // packsBack says whether reading the listed name again gives the hash it is listed under. The
    // directory /0000abcd does not: it is read as the hex value 0xABCD, not hashed as text.
    struct Case {
        std::string listed;
        bool asDirectory;
        bool packsBack;
    };
    const Case cases[] = {
        {"/data", true, true},        {"", true, true},
        {"/a/b c/d", true, true},     {"/0000abcd/x", true, true},
        {"data", true, false},        {"/a//b", true, false},
        {"/c/", true, false},         {"/.", true, false},
        {"/x/./y", true, false},      {"//x", true, false},
        {"/0000abcd", true, false},   {"/", true, false},
        {"level1.bin", false, true},  {"a b", false, true},
        {"12345678", false, false},   {"p/q", false, false},
        {".", false, false},          {"0000ABCD", false, false},
#ifdef _WIN32
        {"/a\\b", true, false},     {"p\\q", false, false},
#else
        {"/a\\b", true, true},      {"p\\q", false, true},
#endif
    };
    for (const auto& c : cases) {
        const NameTable names = listing({c.listed});
        const std::u16string text = platform::decodeName(c.listed);
        const vrk::NameHash hash = vrk::hashName(text);
        // Only the part under test has a listed name; the other gets a fixed hash that the list
        // does not hold.
        const vrk::EntryFields entry{0, 0, c.asDirectory ? hash : 0x1505u,
                                     c.asDirectory ? 0x11111111u : hash};
        const auto nested = unpack::planEntryTarget(names, entry, false);
        const auto& resolved = c.asDirectory ? nested.directory : nested.file;
        EXPECT_EQ(resolved.refusal == unpack::Refusal::None, c.packsBack) << c.listed;
        // A refused name must be replaced as well as flagged. Even 12345678 changes, since its
        // replacement spells the hash of that text, not the text itself.
        EXPECT_EQ(resolved.text == text, c.packsBack) << c.listed;
        EXPECT_EQ(c.asDirectory ? unpack::directoryPacksBackAs(text, hash)
                                : unpack::fileNamePacksBackAs(text, hash),
                  c.packsBack)
            << c.listed;
        const auto flat = unpack::planEntryTarget(names, entry, true);
        EXPECT_EQ((c.asDirectory ? flat.directory : flat.file).refusal, unpack::Refusal::None)
            << c.listed;
    }
}

}  // namespace

namespace {

// The order of the copies is part of what is compared: the file in hex, then the directory, then
// both. The target's own path is left out, so when only level1.bin is listed the single copy is
// the one with both parts in hex.
TEST(HexCopyPaths, EveryOtherFormTheEntryTakesWithSomeNamesHex) {
    const vrk::NameHash maps = vrk::hashName(u"/data/maps"), level = vrk::hashName(u"level1.bin");
    const std::u16string mapsHex = vrk::formatHexName(maps), levelHex = vrk::formatHexName(level);
    struct Case {
        std::initializer_list<std::string> listed;
        vrk::NameHash dirHash, nameHash;
        std::vector<std::u16string> copies;
    };
    const Case cases[] = {
        {{"/data/maps", "level1.bin"},
         maps,
         level,
         {u"data/maps/" + levelHex, mapsHex + u"/level1.bin", mapsHex + u"/" + levelHex}},
        {{"level1.bin"}, maps, level, {mapsHex + u"/" + levelHex}},
        {{"/data/maps"}, maps, level, {mapsHex + u"/" + levelHex}},
        // The root's empty name: its hex directory is the one below the root.
        {{"", "level1.bin"}, 0x1505, level, {levelHex, u"00001505/level1.bin", u"00001505/" + levelHex}},
        // Nothing named, or only names that are refused: no other form.
        {{}, maps, level, {}},
        {{"/../up", "../x"}, vrk::hashName(u"/../up"), vrk::hashName(u"../x"), {}},
    };
    for (const Case& c : cases) {
        const vrk::EntryFields entry{0, 0, c.dirHash, c.nameHash};
        const auto target = unpack::planEntryTarget(listing(c.listed), entry, false);
        EXPECT_EQ(unpack::hexCopyPaths(target, entry), c.copies) << platform::displayText(target.path);
    }
}

}  // namespace
