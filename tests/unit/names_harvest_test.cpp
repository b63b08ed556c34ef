#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "names/harvest.h"
#include "tests/fixtures/archive_bytes.h"

namespace {

// text in double quotes, built by appending (GCC 12 warns wrongly about
// some concatenations of temporaries).
std::string inQuotes(std::string_view text) {
    std::string bytes = "\"";
    bytes.append(text);
    bytes.push_back('"');
    return bytes;
}

using fixtures::utf16le;

// The strings of data fed in pieces of pieceBytes (0: all at once), sorted.
std::vector<std::u16string> harvest(const std::string& data, std::size_t pieceBytes = 0) {
    names::HarvestState state = names::startHarvest();
    names::HarvestOutput output;
    const auto bytes = std::as_bytes(std::span(data.data(), data.size()));
    const std::size_t step = pieceBytes == 0 ? std::max<std::size_t>(bytes.size(), 1) : pieceBytes;
    for (std::size_t at = 0; at < bytes.size(); at += step)
        names::harvestBytes(state, bytes.subspan(at, std::min(step, bytes.size() - at)), output);
    names::finishSource(state, output);
    std::vector<std::u16string> strings;
    for (const auto& found : output.strings)
        strings.push_back(output.units.substr(found.offset, found.length));
    std::sort(strings.begin(), strings.end());
    return strings;
}

struct HarvestCase {
    const char* what;
    std::string data;
    std::vector<std::u16string> strings;  // sorted
};

std::vector<HarvestCase> harvestCases() {
    const std::string longWord(250, 'a');
    return {
        {"quoted reference, and the word before it up to the quote",
         "(image \"textures/stone.png\")", {u"image ", u"textures/stone.png"}},
        {"backslashes read as slashes", "load \"data\\maps\\a.bin\";",
         {u"data/maps/a.bin", u"load "}},
        {"an escape at the end of a quoted string is no separator",
         "\"Language: pt_BR\\n\" \"a\\tab.png\"", {u" pt_BR", u"Language", u"a/tab.png"}},
        {"UTF-16LE with an escape at the end", std::string(2, '\0') + utf16le(u"ui\\x.png\\r") +
                                                  std::string(2, '\0'),
         {u"ui/x.png"}},
        {"UTF-8", "\"caf\xC3\xA9/menu.txt\"", {u"caf\u00E9/menu.txt"}},
        {"UTF-16LE between NUL units", std::string(2, '\0') + utf16le(u"ui\\icons.png") +
                                           std::string(2, '\0'),
         {u"ui/icons.png"}},
        {"UTF-16LE Latin-1 letter", utf16le(u"\"h\u00E9ros.ogg\""), {u"h\u00E9ros.ogg"}},
        {"the start and end of the data set a string off", "abc.png", {u"abc.png"}},
        {"a byte holding the length sets a string off", "\x01\x07" "abc.png\0\x01",
         {u"abc.png"}},
        {"a byte that is not the length does not", "\x01\x05" "abc.png\0\x01", {}},
        {"noise on either side", "\x01" "abc.png\x02" "\x11" "def.png\"", {}},
        {"shorter than three characters", "\"ab\" \"c\"", {}},
        {"a UTF-8 sequence cut short ends the run with no delimiter", "\"ab\xC3" "cd.png\"", {}},
        {"an overlong UTF-8 form is no path character", "\"a\xC0\xAF" "b.png\"", {}},
        {"a run too long is cut at its last space", "\"" + longWord + " tail.png\"",
         {std::u16string(longWord.begin(), longWord.end()), u"tail.png"}},
        {"a run too long without a space is dropped up to the limit",
         inQuotes(std::string(300, 'b')), {}},
    };
}

TEST(Harvest, FindsStringsSetOffByDelimiters) {
    for (const HarvestCase& c : harvestCases()) EXPECT_EQ(harvest(c.data), c.strings) << c.what;
}

// The scan looks at windows of 64 bytes and carries runs from piece to
// piece: the strings must not depend on either.
TEST(Harvest, PiecesAndPositionsDoNotChangeTheStrings) {
    std::string data;
    std::vector<std::u16string> expected;
    for (const HarvestCase& c : harvestCases()) {
        // Noise between the cases keeps each one's delimiters its own.
        data += std::string("\x01\x02\x03\x04\x05\x06\xFF", 7) + '\0' + c.data + '\0';
        expected.insert(expected.end(), c.strings.begin(), c.strings.end());
    }
    std::sort(expected.begin(), expected.end());
    for (const std::size_t shift : {0, 1, 2, 31, 63}) {
        const std::string shifted = std::string(shift, '\x01') + data;
        for (const std::size_t piece : {0, 1, 2, 3, 7, 64, 65, 1000})
            EXPECT_EQ(harvest(shifted, piece), expected) << "shift " << shift << " piece " << piece;
    }
}

// Bytes like those of compressed data: about half from 0x80 on, one in
// eight a control byte.
std::string noise(std::size_t length, std::uint32_t seed) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(seed >> 24));
    }
    return bytes;
}

// A block of kBlockBytes from the start of the data that looks encoded
// reads as control bytes; any other block is read.
TEST(Harvest, BlocksThatLookEncodedAreNotRead) {
    const std::string reference = std::string("\0sprites/ice.png\0", 17);
    const std::size_t block = names::kBlockBytes;
    auto withReference = [&](std::string bytes, std::size_t at) {
        bytes.replace(at, reference.size(), reference);
        return bytes;
    };
    const std::string records = [] {  // binary records of small numbers
        std::string bytes;
        for (std::uint32_t i = 0; bytes.size() < names::kBlockBytes; ++i)
            bytes += std::string(1, static_cast<char>(i % 7)) + std::string(3, '\0');
        return bytes;
    }();
    struct Case {
        const char* what;
        std::string data;
        bool found;
    };
    const Case cases[] = {
        {"in an encoded block", withReference(noise(2 * block, 1), block + 100), false},
        {"across the start of an encoded block",
         withReference(std::string(block, ' ') + noise(block, 2), block - 8), false},
        {"in text after an encoded block",
         withReference(noise(block, 3) + std::string(block, ' '), block + 100), true},
        {"in binary records", withReference(records + records, 100), true},
        {"in the last part block, which is never skipped",
         withReference(noise(block + 100, 4), block + 50), true},
    };
    for (const Case& c : cases) {
        const auto strings = harvest(c.data);
        const bool found =
            std::find(strings.begin(), strings.end(), u"sprites/ice.png") != strings.end();
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(harvest(c.data, 1000), strings) << c.what;
    }
    EXPECT_TRUE(names::looksEncoded(reinterpret_cast<const std::uint8_t*>(noise(block, 5).data())));
    EXPECT_FALSE(names::looksEncoded(reinterpret_cast<const std::uint8_t*>(records.data())));
}

// A block looks encoded exactly when at least one byte in sixteen is a
// control other than tab, LF, CR and NUL, and one in four is from 0x80 on,
// wherever in the block they lie: counts at the bounds, placed at its
// start, at its end, or spread over it (the count may stop early only when
// the rest cannot change the answer).
TEST(Harvest, ABlockLooksEncodedByItsCountsWhereverTheBytesLie) {
    constexpr std::size_t block = names::kBlockBytes;
    enum class Place { Start, End, Spread };
    // `controls` bytes 0x01 and `high` bytes 0x80 in a block of spaces.
    auto blockOf = [&](std::size_t controls, std::size_t high, Place place) {
        std::string bytes(block, ' ');
        std::string marks(controls, '\x01');
        marks.append(high, '\x80');
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const std::size_t at = place == Place::Start ? i
                                   : place == Place::End ? block - marks.size() + i
                                                         : i * block / marks.size();
            bytes[at] = marks[i];
        }
        return bytes;
    };
    struct Case {
        std::size_t controls;
        std::size_t high;
        bool encoded;
    };
    const Case cases[] = {
        {block / 16, block / 4, true},       {block / 16 - 1, block / 4, false},
        {block / 16, block / 4 - 1, false},  {block / 16, block - block / 16, true},
        {block - block / 4, block / 4, true}, {0, block, false},
        {block, 0, false},                   {0, 0, false},
    };
    for (const Case& c : cases)
        for (const Place place : {Place::Start, Place::End, Place::Spread}) {
            const std::string bytes = blockOf(c.controls, c.high, place);
            EXPECT_EQ(names::looksEncoded(reinterpret_cast<const std::uint8_t*>(bytes.data())),
                      c.encoded)
                << c.controls << " controls, " << c.high << " high, place "
                << static_cast<int>(place);
        }
}

}  // namespace
