#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pattern/near_match.h"
#include "pattern/selection.h"
#include "platform/platform.h"

namespace {

using pattern::PathKind;

constexpr PathKind F = PathKind::File;
constexpr PathKind D = PathKind::Directory;
constexpr std::u16string_view kPosix = u"/";
constexpr std::u16string_view kWindows = u"/\\";

TEST(PathPattern, SelectsAsGitignoreDoes) {
    struct Case {
        std::u16string pattern, path;
        PathKind kind;
        bool selected;
        std::u16string_view separators = kPosix;
    };
    const Case cases[] = {
        // No separator: the last component, at any depth; ASCII case ignored.
        {u"readme.txt", u"readme.txt", F, true},
        {u"README.TXT", u"docs/readme.txt", F, true},
        {u"readme", u"readme.txt", F, false},
        {u"locale.lua", u"locale.lua.bak", F, false},
        {u"\u00C4rger", u"\u00E4rger", F, false},  // only ASCII folds
        {u"*.png", u"a/b/c.png", F, true},
        // A directory that matches selects everything below it.
        {u"*.png", u"a/b.png/c", F, true},
        {u"sounds", u"data/sounds/boom.wav", F, true},
        {u"data/sounds", u"data/sounds/x/boom.wav", F, true},
        {u"data/sounds", u"data/sounds", D, true},
        {u"data/sounds", u"data/soundsx/boom.wav", F, false},
        {u"data/*", u"data/maps/level1.bin", F, true},
        // A separator anywhere but at the end: the whole path from the root.
        {u"data/*.bin", u"data/a.bin", F, true},
        {u"data/*.bin", u"x/data/a.bin", F, false},
        {u"maps/*.bin", u"data/maps/a.bin", F, false},
        {u"/readme.txt", u"readme.txt", F, true},
        {u"/readme.txt", u"docs/readme.txt", F, false},
        // A trailing separator: directories only.
        {u"sounds/", u"data/sounds/boom.wav", F, true},
        {u"sounds/", u"data/sounds", F, false},
        {u"sounds/", u"data/sounds", D, true},
        {u"data/maps/", u"data/maps/a.bin", F, true},
        {u"a.bin/", u"data/a.bin", F, false},
        // "*" and "?" stay within a component.
        {u"*.txt", u".txt", F, true},
        {u"d*/x", u"data/maps/x", F, false},
        {u"data/*/level?.bin", u"data/maps/level1.bin", F, true},
        {u"level?.bin", u"level10.bin", F, false},
        {u"a?b", u"a/b", F, false},
        {u"*a*b*c", u"xaxbxc", F, true},
        {u"*a*b*c", u"xaxbxcx", F, false},
        // "**" as a whole component crosses components; elsewhere it is "*".
        {u"**/maps/*.bin", u"maps/a.bin", F, true},
        {u"**/maps/*.bin", u"data/maps/a.bin", F, true},
        {u"**/maps/*.bin", u"datamaps/a.bin", F, false},
        {u"data/**", u"data/maps/level1.bin", F, true},
        {u"data/**", u"data", D, false},
        {u"data/**", u"database/x", F, false},
        {u"data/**/x", u"data/x", F, true},
        {u"data/**/x", u"data/a/b/x", F, true},
        {u"data/**/x", u"data/ax", F, false},
        {u"**", u"any/thing/at/all", F, true},
        {u"a**z", u"abbz", F, true},
        {u"a**z", u"a/b/z", F, false},
        {u"**/", u"a/b", F, true},
        {u"**/", u"b", F, false},
        // Classes: members, ranges, negation, case; never a separator.
        {u"level[12].bin", u"level2.bin", F, true},
        {u"level[12].bin", u"level3.bin", F, false},
        {u"[a-c]*", u"B.BIN", F, true},
        {u"[!a-c]*", u"B.BIN", F, false},
        {u"[^a-c]*", u"d", F, true},
        {u"[a-]", u"-", F, true},
        {u"[]x]", u"]", F, true},
        {u"[!]]", u"]", F, false},
        {u"[!]]", u"x", F, true},
        {u"[a,b]", u",", F, true},
        {u"[a,b]", u"c", F, false},
        {u"[!a,b]", u"c", F, true},
        {u"[!a,b]", u",", F, false},
        {u"a[/]b", u"a/b", F, false},
        // A separator written in a class still makes the pattern match
        // from the root.
        {u"[!/]b", u"ab", F, true},
        {u"[!/]b", u"x/ab", F, false},
        {u"[!\\/]b", u"x/ab", F, false},
        {u"[!.-0]b", u"x/ab", F, true},
        {u"[!\\]b", u"x/ab", F, false, kWindows},
        // A class not closed selects nothing.
        {u"[]", u"[]", F, false},
        {u"[]", u"]", F, false},
        {u"[abc", u"[abc", F, false},
        // A character beyond 16 bits is one, for "?" and for a class.
        {u"x?y", u"x\U0001F600y", F, true},
        {u"[\U0001F600]", u"\U0001F600", F, true},
        {u"[\U0001F600]", u"\xD83D", F, false},
        // "\" escapes; "!" is a character like any other.
        {u"\\*", u"*", F, true},
        {u"\\*", u"x", F, false},
        {u"\\[a]", u"[a]", F, true},
        {u"x\\", u"x\\", F, false},  // nothing left to escape
        {u"!x", u"!x", F, true},
        {u"!x", u"y", F, false},
        {u"a\\b", u"ab", F, true},
        {u"a\\\\b", u"a\\b", F, true},
        {u"b", u"a\\b", F, false},
        // Where "\" separates, it does so in patterns and paths alike.
        {u"data\\maps\\*.bin", u"data/maps/a.bin", F, true, kWindows},
        {u"\\readme.txt", u"docs/readme.txt", F, false, kWindows},
        {u"maps/", u"data\\maps\\a.bin", F, true, kWindows},
        {u"[\\]", u"\\", F, false, kWindows},
        // Hex names are paths like any other; the root is never selected.
        {u"3a0caeb0/*", u"3a0caeb0/click.wav", F, true},
        {u"*", u"", D, false},
        {u"", u"x", F, false},
        {u"/", u"x/y", F, false},
        // The empty pattern selects nothing, not even a path whose listed
        // file name is empty.
        {u"", u"data/", F, false},
        {u"", u"a//b", F, false},
        {u"", u"/", F, false},
    };
    pattern::MatchScratch scratch;
    for (const auto& c : cases) {
        const auto compiled = pattern::compilePattern(c.pattern, c.separators);
        EXPECT_EQ(pattern::patternSelects(compiled, c.path, c.kind, scratch), c.selected)
            << platform::displayText(c.pattern) << " on " << platform::displayText(c.path)
            << (c.kind == D ? " (directory)" : "")
            << (c.separators == kWindows ? " with \\ separating" : "");
    }
}

TEST(PathPattern, ManyStarsStayCheap) {
    // A backtracking matcher takes exponential time here; the automaton
    // takes the pattern's length times the path's.
    std::u16string stars;
    for (int i = 0; i < 30; ++i) stars += u"*a";
    stars += u"b";
    std::u16string path(200, u'a');
    pattern::MatchScratch scratch;
    for (const std::u16string& text : {stars, std::u16string(u"**/a**a**a**a**a**b"),
                                       std::u16string(u"**/**/**/**/**/**/**/**/b")}) {
        EXPECT_FALSE(pattern::patternSelects(pattern::compilePattern(text, kPosix), path, F, scratch));
    }
    for (int i = 0; i < 100; ++i) path[static_cast<std::size_t>(i) * 2] = u'/';
    EXPECT_FALSE(pattern::patternSelects(pattern::compilePattern(u"**/**/**/**/**/**/**/**/b", kPosix),
                                         path, F, scratch));
}

TEST(NearMatch, CountsTheEditsThatWouldMakeAPatternSelectAPath) {
    struct Case {
        std::u16string pattern, path;
        std::size_t most;
        std::optional<std::size_t> edits;  // none: more than most
        std::u16string selected = {};      // the part of path it would select
        PathKind kind = F;
    };
    const Case cases[] = {
        // A unit dropped, added, changed, or two swapped: one edit each,
        // against the literal parts; wildcards cost nothing.
        {u"levl3*", u"maps/level3.txt", 2, 1, u"maps/level3.txt"},
        {u"levvel3.txt", u"maps/level3.txt", 2, 1, u"maps/level3.txt"},
        {u"lebel3.txt", u"maps/level3.txt", 2, 1, u"maps/level3.txt"},
        {u"lsit.txt", u"list.txt", 2, 1, u"list.txt"},
        {u"*.pgn", u"a/b.png", 1, 1, u"a/b.png"},
        {u"data/mpas/*.bin", u"data/maps/a.bin", 2, 1, u"data/maps/a.bin"},
        {u"LEVL3*", u"level3.txt", 1, 1, u"level3.txt"},
        // A directory the path lies in counts, the highest first.
        {u"sonds", u"data/sounds/boom.wav", 1, 1, u"data/sounds"},
        {u"sound", u"sounds/sounds/x", 1, 1, u"sounds"},
        // A trailing separator is one edit from a file.
        {u"readme.txt/", u"readme.txt", 1, 1, u"readme.txt"},
        {u"readme.txt/", u"readme.txt", 1, 0, u"readme.txt", D},
        // Beyond most: nothing.
        {u"maps/level3.txt", u"data/maps/level3.txt", 2, std::nullopt},
        {u"level3.txt", u"level3.txt.bak", 2, std::nullopt},
        {u"abc", u"xyz", 2, std::nullopt},
        {u"levl3*", u"maps/level3.txt", 0, std::nullopt},
        // A pattern that selects nothing whatever the path comes near nothing.
        {u"", u"x", 2, std::nullopt},
        {u"[abc", u"[abc", 2, std::nullopt},
    };
    pattern::NearScratch scratch;
    for (const auto& c : cases) {
        const auto compiled = pattern::compilePattern(c.pattern, kPosix);
        const auto near = pattern::nearestMatch(compiled, c.path, c.kind, c.most, scratch);
        const std::string shown = platform::displayText(c.pattern) + " on " + platform::displayText(c.path);
        ASSERT_EQ(near.has_value(), c.edits.has_value()) << shown;
        if (!near) continue;
        EXPECT_EQ(near->edits, *c.edits) << shown;
        EXPECT_EQ(c.path.substr(0, near->length), c.selected) << shown;
    }
}

TEST(NearMatch, LiteralLengthAndTheFormAtAnyDepth) {
    struct Case {
        std::u16string pattern;
        std::size_t literalLength;
        std::u16string anyDepth;
    };
    const Case cases[] = {
        {u"levl3*", 5, u""},
        {u"sounds/", 6, u""},
        {u"maps/level3.txt", 14, u"**/maps/level3.txt"},
        {u"/maps/*.bin", 8, u"**/maps/*.bin"},
        {u"[ab]x?/", 2, u""},
        {u"a/b/", 2, u"**/a/b/"},
    };
    for (const auto& c : cases) {
        const auto compiled = pattern::compilePattern(c.pattern, kPosix);
        EXPECT_EQ(pattern::literalLength(compiled), c.literalLength) << platform::displayText(c.pattern);
        EXPECT_EQ(pattern::anyDepthText(compiled), c.anyDepth) << platform::displayText(c.pattern);
    }
}

TEST(Selection, SelectsWhatAnyPatternSelectsAndMarksThem) {
    const std::vector<std::u16string> patterns = {u"*.txt", u"read*", u"docs/", u"nothing"};
    auto selection = pattern::selectionOf(patterns, kPosix);
    EXPECT_TRUE(pattern::selects(selection, u"readme.txt", F));
    EXPECT_FALSE(pattern::selects(selection, u"data/x.bin", F));
    EXPECT_FALSE(pattern::selects(selection, u"docs", F));
    EXPECT_EQ(selection.matched, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(pattern::selects(selection, u"docs", D));
    EXPECT_EQ(selection.matched, (std::vector<bool>{true, true, true, false}));

    auto none = pattern::selectionOf({}, kPosix);
    EXPECT_FALSE(pattern::selects(none, u"any/path", F));
}

}  // namespace
