/*
 * Pins down the archive format from its smallest pieces up to whole layouts. Names become 32-bit
 * hashes, either by hashing the text or by reading eight hex digits; the hashes go into 16-byte
 * big-endian table entries; assignOffsets then fills in where each entry's data starts, right
 * after the count and the table. The reading side is checked the other way round, from the count
 * at the start of a file to the bounds of an entry's data. Expected values are written out as
 * numbers, so a change that alters stored bytes shows up here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/vrk_format.h"

namespace {

using vrk::NameHash;

struct HashCase {
    std::u16string text;
    NameHash hash;
};

// The hash starts at 5381 (0x1505) and for each unit becomes itself times 33 plus the unit: "a"
// gives 5381 * 33 + 97 = 177670 = 0x2B606. ASCII capitals hash as their small letters, but U+00C4
// and U+00E4 differ, so case is not folded beyond ASCII. A tab ends the text, which is why
// "ab\tcd" equals "ab".
TEST(HashName, KnownValues) {
    const HashCase cases[] = {
        {u"", 0x00001505},          {u"a.txt", 0x0EF57FD4}, {u"A.TXT", 0x0EF57FD4},
        {u"/sub", 0x7C78CDFE},      {u"/SUB", 0x7C78CDFE},  {u"B.BIN", 0x0F0749CE},
        {u"b.bin", 0x0F0749CE},     {u"\u00C4", 0x0002B669}, {u"\u00E4", 0x0002B689},
        {u"ab", 0x00597728},        {u"ab\tcd", 0x00597728}, {u"a", 0x0002B606},
        {u"/docs", 0x0B8A3B1D},     {u"readme.txt", 0x93ADA841},
        {u"/1A2B3C4D/x", 0x6B5742EF},
    };
    for (const auto& c : cases) EXPECT_EQ(vrk::hashName(c.text), c.hash) << c.hash;
}

TEST(HashName, StopsAtAnyControlUnitAndTakesSurrogatesAsTwoUnits) {
    EXPECT_EQ(vrk::hashName(u"ab\ncd"), vrk::hashName(u"ab"));
    // The length is passed explicitly because a plain literal would end at the zero unit and never
    // put it to the test.
    EXPECT_EQ(vrk::hashName(std::u16string(u"ab\0cd", 5)), vrk::hashName(u"ab"));
    // A control unit in first place leaves nothing to hash, so the start value comes back.
    EXPECT_EQ(vrk::hashName(u"\x1F"), 0x1505u);
    // U+1F600 is the pair D83D DE00, each unit hashed in turn.
    const NameHash expected = (5381u * 33u + 0xD83Du) * 33u + 0xDE00u;
    EXPECT_EQ(vrk::hashName(u"\U0001F600"), expected);
}

TEST(HashName, ATextWhoseHashWouldBeZeroGivesOne) {
    // U+F00D "32)" takes the running hash exactly to 0 modulo 2^32.
    const std::uint32_t units[] = {0xF00D, u'3', u'2', u')'};
    // Works the hash out by hand to prove the text is a real example: 239026, 7887909, 260301047,
    // then 8589934592, which is 2^33 and so 0 in 32 bits. Without this check the test could pass
    // on a text that never reaches zero.
    std::uint32_t running = 5381;
    for (std::uint32_t unit : units) running = running * 33u + unit;
    ASSERT_EQ(running, 0u);
    EXPECT_EQ(vrk::hashName(u"\uF00D32)"), 1u);
}

// An empty value means the text is not a hex name and has to be hashed instead.
struct HexCase {
    std::u16string text;
    std::optional<NameHash> value;
};

TEST(HexName, RecognisesExactlyEightDigitsEitherCase) {
    const HexCase cases[] = {
        {u"1A2B3C4D", 0x1A2B3C4D}, {u"1a2b3c4d", 0x1A2B3C4D}, {u"00000000", 0},
        {u"0000ffff", 0xFFFF},     {u"FFFFFFFF", 0xFFFFFFFF},
        {u"1A2B3C4", std::nullopt}, {u"1A2B3C4D5", std::nullopt}, {u"1A2B3C4G", std::nullopt},
        {u" 1A2B3C4", std::nullopt}, {u"+1A2B3C4", std::nullopt}, {u"0x1A2B3C", std::nullopt},
        {u"0000ffff.bin", std::nullopt}, {u"", std::nullopt},
        {u"\uFF11A2B3C4D", std::nullopt},  // a fullwidth digit is not ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vrk::parseHexName(c.text), c.value);
        // fileNameHash takes the hex value when there is one and hashes the text otherwise. The
        // value 0 is a valid result, so absence must be told by the optional and not by zero.
        EXPECT_EQ(vrk::fileNameHash(c.text), c.value ? *c.value : vrk::hashName(c.text));
    }
}

// A directory counts as hex only as one slash followed by exactly eight digits. In //1A2B3C4 the
// length is right but the second slash is no digit, and 1A2B3C4D lacks the slash, so both are
// hashed as text.
TEST(HexName, DirectoryFormOnlyDirectlyBelowTheRoot) {
    EXPECT_EQ(vrk::directoryHash(u"/1A2B3C4D"), 0x1A2B3C4Du);
    EXPECT_EQ(vrk::directoryHash(u"/0a1B2c3D"), 0x0A1B2C3Du);
    EXPECT_EQ(vrk::directoryHash(u"/00000000"), 0u);
    EXPECT_EQ(vrk::directoryHash(u""), 0x1505u);
    EXPECT_EQ(vrk::directoryHash(u"/1A2B3C4D/x"), 0x6B5742EFu);
    for (std::u16string text : {u"/docs/0a1b2c3d", u"/0a1b2c3", u"/0a1b2c3d4", u"1A2B3C4D", u"//1A2B3C4"})
        EXPECT_EQ(vrk::directoryHash(text), vrk::hashName(text));
}

TEST(HexName, FormatsLowercaseZeroPadded) {
    EXPECT_EQ(vrk::formatHexName(0x1505), u"00001505");
    EXPECT_EQ(vrk::formatHexName(0xABCDEF01), u"abcdef01");
    EXPECT_EQ(vrk::formatHexName(0), u"00000000");
    // Formatting and parsing must undo each other over the full range, including values that need
    // leading zeros.
    for (NameHash value : {0u, 1u, 0x1505u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(vrk::parseHexName(vrk::formatHexName(value)), value);
}

// The four fields spell the bytes 1 to 16 in order, so a swapped field or a reversed byte order
// shows at once.
TEST(TableEntry, StoredFormIsBigEndianInFieldOrder) {
    const auto entry = vrk::encodeTableEntry(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    for (std::size_t i = 0; i < vrk::kEntryBytes; ++i) EXPECT_EQ(entry.bytes[i], i + 1);
    EXPECT_EQ(vrk::decodeTableEntry(entry),
              (vrk::EntryFields{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10}));
}

// Builds the archive as it lies on disk: the count, the table, then the data in table order with
// no padding. The data must be given in the order of the table for the assigned offsets to hold.
std::vector<std::uint8_t> serialize(const std::vector<vrk::TableEntry>& table,
                                    const std::vector<std::vector<std::uint8_t>>& data) {
    std::vector<std::uint8_t> out(vrk::kCountBytes);
    vrk::store32be(out.data(), static_cast<std::uint32_t>(table.size()));
    for (const auto& entry : table) out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
    for (const auto& bytes : data) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Two entries put the first data at 4 + 2 * 16 = 36 (0x24). Its 3 bytes place the second at 39
// (0x27), and 2 more end the archive at 41.
TEST(Layout, TheTwoEntryArchiveIsExactlyFortyOneBytes) {
    std::vector<vrk::TableEntry> table = {
        vrk::encodeTableEntry(0, 0, vrk::directoryHash(u""), vrk::fileNameHash(u"a.txt")),
        vrk::encodeTableEntry(0, 0, vrk::directoryHash(u"/sub"), vrk::fileNameHash(u"B.BIN")),
    };
    const std::vector<std::vector<std::uint8_t>> data = {{0x61, 0x62, 0x63}, {0x01, 0x02}};
    const std::uint64_t lengths[] = {3, 2};
    auto layout = vrk::assignOffsets(table, lengths);
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(layout.value().archiveBytes, 41u);
    EXPECT_FALSE(layout.value().firstEntryBeyondSignedReach);
    const std::vector<std::uint8_t> expected = {
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
        0x15, 0x05, 0x0E, 0xF5, 0x7F, 0xD4, 0x00, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00, 0x02,
        0x7C, 0x78, 0xCD, 0xFE, 0x0F, 0x07, 0x49, 0xCE, 0x61, 0x62, 0x63, 0x01, 0x02};
    EXPECT_EQ(serialize(table, data), expected);
}

struct OffsetCase {
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint32_t> offsets;
    std::uint64_t archiveBytes;
};

// Data starts at 4 + 16 * n. For sizes 5, 0, 7 that is 52, then 57, and the empty entry shares
// offset 57 with the one after it; the end is 64. No entries leave just the 4-byte count.
TEST(Layout, OffsetsFollowTheTableInOrder) {
    const OffsetCase cases[] = {
        {{3}, {20}, 23},
        {{5, 7}, {36, 41}, 48},
        {{5, 0, 7}, {52, 57, 57}, 64},
        {{}, {}, 4},
    };
    for (const auto& c : cases) {
        // The hashes 7 and 9 are markers: assignOffsets must fill in offset and size and leave
        // these alone.
        std::vector<vrk::TableEntry> table(c.sizes.size(), vrk::encodeTableEntry(0, 0, 7, 9));
        auto layout = vrk::assignOffsets(table, c.sizes);
        ASSERT_TRUE(layout.ok());
        EXPECT_EQ(layout.value().archiveBytes, c.archiveBytes);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto fields = vrk::decodeTableEntry(table[i]);
            EXPECT_EQ(fields.offset, c.offsets[i]);
            EXPECT_EQ(fields.size, c.sizes[i]);
            EXPECT_EQ(fields.dirHash, 7u);
            EXPECT_EQ(fields.nameHash, 9u);
        }
    }
}

TEST(Layout, RefusesWhatTheFieldsCannotHoldAndLeavesTheTable) {
    std::vector<vrk::TableEntry> table(2, vrk::encodeTableEntry(1, 2, 3, 4));
    const std::vector<vrk::TableEntry> before = table;
    // 36 bytes of count and table, plus the data.
    const std::uint64_t justFits[] = {100, 0xFFFFFFFFull - 36 - 100};
    EXPECT_TRUE(vrk::assignOffsets(table, justFits).ok());
    // The successful call has rewritten the table, so it is put back before checking that a
    // refusal leaves it untouched.
    table = before;
    const std::uint64_t oneTooMany[] = {100, 0xFFFFFFFFull - 36 - 99};
    auto refused = vrk::assignOffsets(table, oneTooMany);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().requiredBytes, 0x100000000ull);
    EXPECT_EQ(refused.error().entryCount, 2u);
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].bytes, before[i].bytes);
    // Sums that would wrap 64 bits are refused, not wrapped.
    const std::uint64_t huge[] = {~0ull, ~0ull};
    EXPECT_FALSE(vrk::assignOffsets(table, huge).ok());
}

TEST(Layout, SmallLimitStandsInForTheFormatLimit) {
    std::vector<vrk::TableEntry> table(3);
    const std::uint64_t sizes[] = {10, 10, 10};
    EXPECT_TRUE(vrk::assignOffsets(table, sizes, 82).ok());   // 52 + 30
    EXPECT_FALSE(vrk::assignOffsets(table, sizes, 81).ok());
    EXPECT_FALSE(vrk::assignOffsets(table, sizes, 3).ok());   // not even the count fits
}

// The table ends at 4 + 3 * 16 = 52, so the first size brings entry 1 to 2^31 - 1, the last offset
// a signed 32-bit reader can hold. One more byte puts entry 2 at 2^31, and its index is reported
// although the layout itself succeeds.
TEST(Layout, ReportsTheFirstOffsetASignedReaderCannotReach) {
    std::vector<vrk::TableEntry> table(3);
    const std::uint64_t sizes[] = {0x7FFFFFFFull - 52, 1, 5};  // entry 1 starts at 2^31 - 1
    auto layout = vrk::assignOffsets(table, sizes);
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(vrk::decodeTableEntry(table[1]).offset, 0x7FFFFFFFu);
    EXPECT_EQ(vrk::decodeTableEntry(table[2]).offset, 0x80000000u);
    EXPECT_EQ(layout.value().firstEntryBeyondSignedReach, 2u);
}

TEST(ReadEntryCount, RefusesShortFilesAndTablesPastTheEndOrBeyondTheFormat) {
    using Kind = vrk::ArchiveHeaderProblem::Kind;
    const std::uint8_t two[] = {0, 0, 0, 2};
    for (std::uint64_t size : {0, 1, 3}) {
        // Only the first bytes of the count are handed over, matching the stated file size, so a
        // short file is refused before its count is used.
        auto count = vrk::readEntryCount(std::span(two).first(size), size);
        ASSERT_FALSE(count.ok());
        EXPECT_EQ(count.error().kind, Kind::TooShortForCount);
    }
    // Two entries need 4 + 2 * 16 = 36 bytes, so 35 is one short and 36 is just enough.
    auto cut = vrk::readEntryCount(two, 35);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().kind, Kind::TableRunsPastEnd);
    EXPECT_EQ(cut.error().tableEndBytes, 36u);
    EXPECT_EQ(vrk::readEntryCount(two, 36).value(), 2u);
    const std::uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(vrk::readEntryCount(huge, 0xFFFFFFFFull).ok());
    // A table no 32-bit offset can lie beyond is damage, however large (or
    // sparse) the file.
    auto beyond = vrk::readEntryCount(huge, 4 + 16 * 0xFFFFFFFFull);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().kind, Kind::TableBeyondFormat);
    const std::uint8_t largest[] = {0x0F, 0xFF, 0xFF, 0xFF};  // table ends at 2^32 - 12
    EXPECT_EQ(vrk::readEntryCount(largest, 1ull << 33).value(), 0x0FFFFFFFu);
    // One entry more than the largest table ends at 2^32 + 4, past what a 32-bit offset can name.
    const std::uint8_t oneMore[] = {0x10, 0, 0, 0};
    EXPECT_EQ(vrk::readEntryCount(oneMore, 1ull << 33).error().kind, Kind::TableBeyondFormat);
    const std::uint8_t zero[] = {0, 0, 0, 0};
    EXPECT_EQ(vrk::readEntryCount(zero, 4).value(), 0u);
}

// Offset plus size must be summed in more than 32 bits: 10 + 0xFFFFFFFF would wrap to 9 and seem
// to fit in 10 bytes. An entry of size 0 fits at whatever offset, even beyond the end of the file.
TEST(EntryDataFits, ChecksWithoutOverflow) {
    struct Case {
        std::uint32_t offset, size;
        std::uint64_t fileBytes;
        bool fits;
    };
    const Case cases[] = {
        {36, 5, 41, true},          {36, 6, 41, false},        {41, 0, 41, true},
        {0xFFFFFFFF, 0, 10, true},  {0xFFFFFFFF, 1, 10, false}, {10, 0xFFFFFFFF, 10, false},
        {0xFFFFFFFF, 0xFFFFFFFF, 0x1FFFFFFFEull, true}, {42, 1, 41, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vrk::entryDataFits({c.offset, c.size, 0, 0}, c.fileBytes), c.fits)
            << c.offset << " " << c.size << " " << c.fileBytes;
}

}  // namespace
