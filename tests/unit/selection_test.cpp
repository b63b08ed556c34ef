/*
 * Checks the path globs of unpack: a pattern's text is compiled, then matched against a whole path
 * with ASCII case ignored. The first two tests call the matcher directly, with a scratch that the
 * caller owns and passes to one match after another. The last goes through a selection, which
 * combines several patterns and records in matched which of them have selected a path so far.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "unpack/selection.h"

namespace {

TEST(PathPattern, MatchesAsShellGlobsWithGlobstar) {
    struct Case {
        std::u16string pattern, path;
        bool matches;
    };
    const Case cases[] = {
        // Literal text, whole paths only, ASCII case ignored.
        {u"readme.txt", u"readme.txt", true},
        {u"README.TXT", u"readme.txt", true},
        {u"readme.txt", u"readme.txt2", false},
        {u"readme", u"readme.txt", false},
        {u"\u00C4rger", u"\u00E4rger", false},  // only ASCII folds
        // "*" within one component, empty included.
        {u"*.txt", u"readme.txt", true},
        {u"*.txt", u".txt", true},
        {u"*.txt", u"docs/readme.txt", false},
        {u"data/*", u"data/maps/level1.bin", false},
        {u"data/*/*", u"data/maps/level1.bin", true},
        {u"data/*/level?.bin", u"data/maps/level1.bin", true},
        {u"*a*b*c", u"xaxbxc", true},
        {u"*a*b*c", u"xaxbxcx", false},
        // "?" is one unit, never "/".
        {u"level?.bin", u"level1.bin", true},
        {u"level?.bin", u"level10.bin", false},
        {u"a?b", u"a/b", false},
        // "**" crosses components; "**/" also matches nothing.
        {u"data/**", u"data/maps/level1.bin", true},
        {u"data/**", u"database", false},
        {u"**/*.bin", u"level1.bin", true},
        {u"**/*.bin", u"data/maps/level1.bin", true},
        {u"**/maps/*.bin", u"maps/a.bin", true},
        {u"**/maps/*.bin", u"data/maps/a.bin", true},
        {u"**/maps/*.bin", u"datamaps/a.bin", false},
        {u"data/**/x", u"data/x", true},
        {u"data/**/x", u"data/a/b/x", true},
        {u"data/**/x", u"data/ax", false},
        {u"**", u"any/thing/at/all", true},
        {u"a**z", u"a/b/z", true},
        // Classes: members, ranges, negation, never "/".
        {u"level[12].bin", u"level2.bin", true},
        {u"level[12].bin", u"level3.bin", false},
        {u"[a-c]*", u"B.BIN", true},
        {u"[!a-c]*", u"B.BIN", false},
        {u"[^a-c]*", u"d", true},
        {u"[]x]", u"]", true},
        {u"a[/]b", u"a/b", false},
        {u"[abc", u"[abc", true},  // never closed: a plain "["
        // Hex names are paths like any other.
        {u"3a0caeb0/*", u"3a0caeb0/click.wav", true},
        {u"", u"", true},
        {u"", u"x", false},
    };
    // One scratch serves all cases, so state left over from one match would show up as a wrong
    // result in a later one.
    unpack::MatchScratch scratch;
    for (const auto& c : cases) {
        const auto pattern = unpack::compilePattern(c.pattern);
        EXPECT_EQ(unpack::matchesPattern(pattern, c.path, scratch), c.matches)
            << platform::displayText(c.pattern) << " on " << platform::displayText(c.path);
    }
}

TEST(PathPattern, ManyStarsStayCheap) {
    // A backtracking matcher takes exponential time here; the automaton
    // takes the pattern's length times the path's.
    std::u16string pattern;
    for (int i = 0; i < 30; ++i) pattern += u"*a";
    // The path holds no b, so the match must fail, but each of the 30 stars can take many lengths
    // before that is known.
    pattern += u"b";
    const std::u16string path(200, u'a');
    unpack::MatchScratch scratch;
    EXPECT_FALSE(unpack::matchesPattern(unpack::compilePattern(pattern), path, scratch));
    EXPECT_FALSE(unpack::matchesPattern(unpack::compilePattern(u"**a**a**a**a**a**b"), path, scratch));
}

TEST(Selection, MarksEveryPatternThatMatches) {
    const std::vector<std::u16string> patterns = {u"*.txt", u"read*", u"nothing"};
    auto selection = unpack::selectionOf(patterns);
    EXPECT_TRUE(unpack::selects(selection, u"readme.txt"));
    EXPECT_FALSE(unpack::selects(selection, u"data/x.bin"));
    // Both patterns that fit readme.txt are marked, so selecting does not end at the first match.
    // The path that failed in between leaves the marks as they were.
    EXPECT_EQ(selection.matched, (std::vector<bool>{true, true, false}));

    // An empty list of patterns sets no limit, unlike a list whose patterns all fail to match.
    auto everything = unpack::selectionOf({});
    EXPECT_TRUE(unpack::selectsEverything(everything));
    EXPECT_TRUE(unpack::selects(everything, u"any/path"));
}

}  // namespace
