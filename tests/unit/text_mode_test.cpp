#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_mode.h"
#include "tests/e2e/workspace.h"

namespace {

TEST(TextMode, TranslatesLineEndsAndStopsAtControlZ) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\rb\r"},           // a CR alone stays
        {"a\r\r\nb", "a\r\nb"},
        {"a\nb\x1A" "c\nd", "a\nb"},     // 0x1A ends the text
        {"\x1A", ""},
        {"", ""},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [raw, translated] : cases) EXPECT_EQ(platform::translateTextMode(raw), translated);
}

std::vector<std::string> linesOf(const std::string& raw) {
    platform::TextFile file = platform::textFromBytes(raw);
    platform::LineBuffer buffer;
    std::vector<std::string> lines;
    while (platform::readLine(file, buffer)) lines.emplace_back(buffer.data());
    return lines;
}

TEST(TextMode, ReadsLinesAsFgetsDoes) {
    EXPECT_EQ(linesOf("a\nb"), (std::vector<std::string>{"a\n", "b"}));
    EXPECT_EQ(linesOf("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a\n", "\n", "b\n"}));
    EXPECT_TRUE(linesOf("").empty());
    const std::string long600(600, 'x');
    const auto pieces = linesOf(long600 + "\n");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::string(255, 'x'));
    EXPECT_EQ(pieces[1], std::string(255, 'x'));
    EXPECT_EQ(pieces[2], std::string(90, 'x') + "\n");
    EXPECT_EQ(linesOf(std::string(255, 'y') + "\n"),
              (std::vector<std::string>{std::string(255, 'y'), "\n"}));
}

TEST(TextMode, PiecesAreCutFromTheTranslatedText) {
    // A CR LF counts as one byte toward the 255 of a piece; only the CR
    // right before an LF goes, once, and every CR that stays counts.
    const std::string x254(254, 'x');
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {x254 + "\r\n", {x254 + "\n"}},
        {x254 + "\r\r\n", {x254 + "\r", "\n"}},
        {x254 + "\r\r\r\n", {x254 + "\r", "\r\n"}},
    };
    for (const auto& [raw, lines] : cases) EXPECT_EQ(linesOf(raw), lines) << raw.size();
}

// A list read from disk, in pieces of its own size, gives the lines the
// same bytes give in memory, whatever falls on the seams: a CR LF cut in
// two, a lone CR, a 0x1A, a line longer than a piece.
TEST(TextMode, AFileReadInPiecesReadsAsAWhole) {
    constexpr std::size_t kSeam = 64 * 1024;  // where the reader's pieces meet
    const std::string filler(kSeam - 1, 'a');
    const std::string cases[] = {
        filler + "\r\nnext\n",
        filler + "\rnext\r",
        filler + "\r",
        filler + "x\x1A" "after\n",
        filler + "\x1A" "after",
        std::string(kSeam - 100, '\n') + std::string(300, 'y') + "\r\n",
        std::string(3 * kSeam + 7, 'z') + "\r\n\r\n",
        std::string(kSeam + 10, '\0') + "tail\n",
    };
    e2e::Workspace ws;
    for (const auto& raw : cases) {
        ws.write("list.txt", raw);
        auto file = platform::openText(e2e::widePath(ws.path("list.txt")));
        ASSERT_TRUE(file.ok());
        platform::LineBuffer buffer;
        std::vector<std::string> lines;
        while (platform::readLine(file.value(), buffer)) lines.emplace_back(buffer.data());
        EXPECT_EQ(platform::textReadError(file.value()).code, 0);
        EXPECT_EQ(lines, linesOf(raw)) << raw.size();
    }
}

}  // namespace
