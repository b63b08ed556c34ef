// Reading file name templates: which texts are one, and their parts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "names/templates.h"

namespace {

using names::NumberTemplate;

TEST(NameTemplates, ReadsOneNumberWithAtMostOneWordBeforeIt) {
    struct Case {
        std::u16string text;
        std::optional<NumberTemplate> expected;
    };
    const std::vector<Case> cases = {
        {u"frame%02d.png", NumberTemplate{u"frame", false, u"", true, 2, u".png"}},
        {u"%d.ogg", NumberTemplate{u"", false, u"", true, 0, u".ogg"}},
        {u"tile%i", NumberTemplate{u"tile", false, u"", true, 0, u""}},
        {u"%s_%04d.png", NumberTemplate{u"", true, u"_", true, 4, u".png"}},
        {u"pre%s-%u.wav", NumberTemplate{u"pre", true, u"-", true, 0, u".wav"}},
        {u"%s.map", NumberTemplate{u"", true, u"", false, 0, u".map"}},
        {u"%d_%d.png", std::nullopt},     // two numbers
        {u"%d_%s.png", std::nullopt},     // a word after the number
        {u"%s_%s.map", std::nullopt},     // two words
        {u"%5d.png", std::nullopt},       // padded with spaces
        {u"%05d.png", std::nullopt},      // wider than the numbers tried
        {u"%x.png", std::nullopt},        // not a decimal number
        {u"100%.png", std::nullopt},      // a percent sign alone
        {u"frame.png", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names::templateOf(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(NameTemplates, NumbersArePaddedToTheirWidth) {
    const auto padded = names::templateNumbers(2);
    ASSERT_EQ(padded.size(), 100u);
    EXPECT_EQ(padded[7], u"07");
    EXPECT_EQ(padded[99], u"99");
    const auto plain = names::templateNumbers(0);
    ASSERT_EQ(plain.size(), 1000u);
    EXPECT_EQ(plain[7], u"7");
    EXPECT_EQ(plain[123], u"123");
    EXPECT_EQ(names::templateNumbers(4)[42], u"0042");
}

}  // namespace
