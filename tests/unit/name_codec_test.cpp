#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/name_codec.h"
#include "platform/platform.h"

namespace {

using platform::decodeName;
using platform::encodeName;

TEST(NameCodec, DecodesUtf8AndEscapesStrayBytes) {
    EXPECT_EQ(decodeName("a.txt"), u"a.txt");
    EXPECT_EQ(decodeName("\xC3\xA4"), u"\u00E4");
    EXPECT_EQ(decodeName("\xF0\x9F\x98\x80"), u"\U0001F600");  // a surrogate pair
    EXPECT_EQ(decodeName("\xE9"), u"\xDCE9");
    EXPECT_EQ(decodeName("a\xFF" "b"), u"a\xDCFF" "b");
    // Overlong forms, encoded surrogates and values above U+10FFFF are not
    // well-formed: each of their bytes is escaped.
    EXPECT_EQ(decodeName("\xC0\x80"), u"\xDCC0\xDC80");
    EXPECT_EQ(decodeName("\xED\xA0\x80"), u"\xDCED\xDCA0\xDC80");
    EXPECT_EQ(decodeName("\xF4\x90\x80\x80"), u"\xDCF4\xDC90\xDC80\xDC80");
    EXPECT_EQ(decodeName("\xE2\x82"), u"\xDCE2\xDC82");  // cut short
}

TEST(NameCodec, EncodesLoneSurrogates) {
    EXPECT_EQ(encodeName(u"\xDCE9"), "\xE9");
    EXPECT_EQ(encodeName(u"\xD800"), "\xED\xA0\x80");
    EXPECT_EQ(encodeName(u"\xDC10"), "\xED\xB0\x90");  // below the escape range
    EXPECT_EQ(encodeName(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(encodeName(u"\xDE00\xD83D"), "\xED\xB8\x80\xED\xA0\xBD");
}

TEST(NameCodec, EveryByteStringSurvivesDecodeThenEncode) {
    std::mt19937 random(1234);
    // Bytes drawn mostly from the ranges that make UTF-8 lead and
    // continuation bytes, so that valid, cut and malformed sequences mix.
    const std::string alphabet = "a/\x80\x9F\xA0\xBF\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF\xC0\xB0";
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 12, '\0');
        for (char& byte : bytes)
            byte = random() % 4 == 0 ? static_cast<char>(random() % 256)
                                      : alphabet[random() % alphabet.size()];
        ASSERT_EQ(encodeName(decodeName(bytes)), bytes);
    }
    for (int byte = 0; byte < 256; ++byte) {
        const std::string single(1, static_cast<char>(byte));
        EXPECT_EQ(encodeName(decodeName(single)), single);
    }
}

// Nothing in a name may move the terminal or reorder the line: C0, DEL and
// C1 controls, bytes that are not UTF-8 and bidirectional controls are
// escaped; every other character, outside the BMP too, is shown as it is.
TEST(DisplayText, ShowsWhatCouldMoveTheTerminalEscaped) {
    struct Case {
        std::u16string text;
        std::string shown;
    };
    const Case cases[] = {
        {u"a\tb\x1B[2J\x7F" u"\u00E4", "a\\x09b\\x1B[2J\\x7F\xC3\xA4"},
        {u"\u009B" u"31m\u0085", "\\u{009B}31m\\u{0085}"},
        {u"x\xDC9By\xDCE9", "x\\x9By\\xE9"},  // the raw bytes 0x9B and 0xE9
        {u"txt\u202E" u"exe.\u2066\u2069\u202A", "txt\\u{202E}exe.\\u{2066}\\u{2069}\\u{202A}"},
        {u"a\u200Fb\u200E" u"c\u061C", "a\\u{200F}b\\u{200E}c\\u{061C}"},  // the marks
        {u"\xD800x\xDFFF", "\\u{D800}x\\u{DFFF}"},  // other lone surrogates
        {u"emoji\U0001F600\u200D", "emoji\xF0\x9F\x98\x80\xE2\x80\x8D"},
        {u"\u00A0\u2028", "\xC2\xA0\xE2\x80\xA8"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::displayText(c.text), c.shown) << c.shown;
}

}  // namespace
