/*
 * Turns name lists given as raw bytes into tables from hash to name and checks which lines enter,
 * under which hash and in which spelling. Most cases go through tableOf, which reads one list into
 * a new table and returns its names as a map; cases about several reads or a filter of wanted
 * hashes fill a table themselves. The last ones check the name a hash gets from a table and where
 * the list lies beside the program.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "unpack/name_list.h"

namespace {

using unpack::NameTable;

// Adds to whatever the table already holds, which lets a case read several lists into one table.
void readInto(NameTable& table, const std::string& listBytes) {
    platform::TextFile list = platform::textFromBytes(listBytes);
    unpack::readNameList(table, list);
}

NameTable readTable(const std::string& listBytes) {
    NameTable table;
    readInto(table, listBytes);
    return table;
}

// The table's names by hash, as lookups see them.
std::map<vrk::NameHash, std::u16string> tableOf(const std::string& listBytes) {
    return unpack::listedNames(readTable(listBytes));
}

TEST(NameList, EntersEveryLineUnderItsHashFirstLineWins) {
    const auto table = tableOf("a.txt\nA.TXT\n/sub\r\nB.BIN\nb.bin\n");
    EXPECT_EQ(table.size(), 3u);
    // Literal hashes, unlike values from hashName, also notice a change of the hash function
    // itself. A.TXT and b.bin hash like a.txt and B.BIN, so five lines leave three names.
    EXPECT_EQ(table.at(0x0EF57FD4), u"a.txt");
    EXPECT_EQ(table.at(0x7C78CDFE), u"/sub");
    EXPECT_EQ(table.at(0x0F0749CE), u"B.BIN");
    // The LF that ends the last line does not start another, empty one, which would name the root.
    EXPECT_FALSE(table.contains(vrk::kRootDirectoryHash));
}

TEST(NameList, EmptyLinesNameTheRoot) {
    // The second list holds only control bytes before its LF, so trimming leaves an empty line.
    for (const std::string list : {"x\n\ny\n", "\t\x01\r\n", "\n", "x\n\n"}) {
        const auto table = tableOf(list);
        ASSERT_TRUE(table.contains(vrk::kRootDirectoryHash)) << list;
        EXPECT_EQ(table.at(vrk::kRootDirectoryHash), u"");
    }
}

TEST(NameList, TrimsOnlyTrailingControlBytes) {
    const auto table = tableOf(" lead\ntrail  \ntabbed\t\t\nmid\tdle\nend\xE4\n");
    EXPECT_EQ(table.at(vrk::hashName(u" lead")), u" lead");
    EXPECT_EQ(table.at(vrk::hashName(u"trail  ")), u"trail  ");
    EXPECT_EQ(table.at(vrk::hashName(u"tabbed")), u"tabbed");
    EXPECT_EQ(table.at(vrk::hashName(u"mid")), u"mid\tdle");  // hashed up to the tab
    // A byte from 0x80 stays and is converted with the line.
#ifdef _WIN32
    const std::u16string highByte = u"end\u03A3";  // 0xE4 in code page 437
#else
    const std::u16string highByte = u"end\xDCE4";  // a stray byte of the UTF-8 stand-in
#endif
    EXPECT_EQ(table.at(vrk::hashName(highByte)), highByte);
}

TEST(NameList, NulCutsTheNameAndControlZEndsTheList) {
    // The explicit length 21 keeps the text after the NUL, where a plain C string would end. The
    // literal is split after \x1A because the "a" of "after" would be read as another hex digit.
    const auto table = tableOf(std::string("ab\0cd\nnext\nlast\x1A" "after\n", 21));
    EXPECT_EQ(table.at(vrk::hashName(u"ab")), u"ab");
    EXPECT_EQ(table.at(vrk::hashName(u"next")), u"next");
    EXPECT_EQ(table.at(vrk::hashName(u"last")), u"last");
    EXPECT_EQ(table.size(), 3u);
}

// A piece holds at most 255 bytes: 600 gives 255, 255 and 90, and the two equal pieces are one
// name. The 255 y's fill a piece exactly, so their LF is left as an empty line.
TEST(NameList, LongLinesArePieces) {
    const auto table = tableOf(std::string(600, 'x') + "\n" + std::string(255, 'y') + "\n");
    const std::u16string x255(255, u'x'), x90(90, u'x'), y255(255, u'y');
    EXPECT_EQ(table.at(vrk::hashName(x255)), x255);
    EXPECT_EQ(table.at(vrk::hashName(x90)), x90);
    EXPECT_EQ(table.at(vrk::hashName(y255)), y255);
    EXPECT_EQ(table.at(vrk::kRootDirectoryHash), u"");  // the LF after 255 bytes
    EXPECT_EQ(table.size(), 4u);
}

// The last line has no line end and must be entered all the same.
TEST(NameList, SameTableForCrLfAndLf) {
    EXPECT_EQ(tableOf("a\r\n/b\r\nc"), tableOf("a\n/b\nc"));
}

TEST(NameList, ByteOrderMarkBelongsToTheFirstName) {
    const auto table = tableOf("\xEF\xBB\xBF" "first\n");
#ifdef _WIN32
    const std::u16string first = u"\u2229\u2557\u2510" "first";  // the three bytes in code page 437
#else
    const std::u16string first = u"\uFEFF" "first";
#endif
    EXPECT_EQ(table.at(vrk::hashName(first)), first);
}

TEST(NameList, FirstNameWinsAcrossReads) {
    NameTable table;
    readInto(table, "Alpha\nb\n");
    readInto(table, "ALPHA\nc\nB\n");
    EXPECT_EQ(unpack::listedNames(table),
              (std::map<vrk::NameHash, std::u16string>{{vrk::hashName(u"alpha"), u"Alpha"},
                                                       {vrk::hashName(u"b"), u"b"},
                                                       {vrk::hashName(u"c"), u"c"}}));
}

TEST(NameList, KeepsOnlyTheWantedHashesFirstLineWinning) {
    NameTable table;
    platform::TextFile list = platform::textFromBytes("x\nA\nb\na\nc\n");
    // A hash in the filter's bit but not wanted shares its low 19 bits.
    const vrk::NameHash unwanted = vrk::hashName(u"c");
    // The hash of "c" with bit 20 flipped passes the filter's low bits for "c", so only the exact
    // comparison keeps "c" out. The repeated hash of "a" must do no harm.
    const auto wanted = unpack::wantedHashes(
        {vrk::hashName(u"a"), vrk::hashName(u"b"), vrk::hashName(u"a"), unwanted ^ (1u << 20)});
    unpack::readNameList(table, list, wanted);
    EXPECT_EQ(unpack::listedNames(table),
              (std::map<vrk::NameHash, std::u16string>{{vrk::hashName(u"a"), u"A"},
                                                       {vrk::hashName(u"b"), u"b"}}));
}

TEST(LookupName, ListedNameElseHexName) {
    const NameTable table = readTable("\nreadme.txt\n");
    EXPECT_EQ(unpack::lookupName(table, vrk::kRootDirectoryHash), u"");
    EXPECT_EQ(unpack::lookupName(table, 0x93ADA841), u"readme.txt");
    EXPECT_EQ(unpack::lookupName(table, 0xABCDEF01), u"abcdef01");
    // Without an empty line in a list even the root gets its hex name, padded to eight digits.
    EXPECT_EQ(unpack::lookupName(NameTable{}, vrk::kRootDirectoryHash), u"00001505");
}

#ifndef _WIN32
// Windows' rule, with backslashes, is tested with the rest of its platform.
TEST(NameListPath, BesideTheProgram) {
    EXPECT_EQ(platform::nameListPath(u"/usr/local/bin/vrkunpack"), u"/usr/local/bin/names.txt");
    EXPECT_EQ(platform::nameListPath(u"bin/vrkunpack"), u"bin/names.txt");
    EXPECT_EQ(platform::nameListPath(u"./vrkunpack"), u"./names.txt");
    EXPECT_EQ(platform::nameListPath(u"vrkunpack"), u"names.txt");
    // A backslash is an ordinary character here, so the whole path is one component.
    EXPECT_EQ(platform::nameListPath(u"bin\\vrkunpack"), u"names.txt");
}
#endif

}  // namespace
