// Directories composed of several words of the data below a base, where
// the folders between hold no files and so have no hash of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/compose.h"
#include "names/hash_steps.h"
#include "names/name_finder.h"
#include "tests/unit/names_search_fixture.h"

namespace {

using namespace names_fixture;
using names::NameKind;

// Each case gives files in folders and a text that holds the folder names as separate words. A
// match of several words may be chance, so it is written only with support: a sibling folder, a
// file in it that a string names, or the folders of a similar numbered one.
TEST(ComposedDirectories, WhatConfirmsADeepFolder) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::u16string> written;
        // These must be absent from the held-back names as well as from the named ones; a match
        // without support shows only in the count.
        std::vector<std::u16string> notWritten;
        std::size_t alone;  // matched with nothing to confirm them: counted
    };
    // The last two cases mark the limits of sibling support. abc and xyz both match but are too
    // short to confirm each other, so two are counted. With "beta" missing from the text only
    // alpha can be composed, so it has no sibling and one is counted.
    const std::vector<Case> cases = {
        {"two siblings through a folder with no hash",
         {{u"/data/mods/alpha", u"a.bin", ""},
          {u"/data/mods/beta", u"b.bin", ""},
          {u"", u"list.txt", "data mods alpha beta\n"}},
         {u"/data/mods/alpha", u"/data/mods/beta"},
         {},
         0},
        {"three words deep, a file in it that a string names",
         {{u"/art/sprites/units", u"tank.png", ""},
          {u"", u"list.txt", "art sprites units \"tank.png\"\n"}},
         {u"/art/sprites/units"},
         {},
         0},
        {"two words deep, a file in it that a string names",
         {{u"/levels/forest", u"map.dat", ""},
          {u"", u"list.txt", "levels forest \"map.dat\"\n"}},
         {u"/levels/forest"},
         {},
         0},
        {"numbered folders a program makes, with the folders of the one written",
         {{u"/gfx/player0/walker", u"a.png", ""},
          {u"/gfx/player0/basher", u"b.png", ""},
          {u"/gfx/player1/walker", u"c.bin", ""},
          {u"/gfx/player1/basher", u"d.bin", ""},
          {u"", u"list.txt", "\"gfx/player0/walker/a.png\" \"gfx/player0/basher/b.png\"\n"}},
         {u"/gfx/player1/walker", u"/gfx/player1/basher"},
         {},
         0},
        {"alone: no sibling, no file a string names",
         {{u"/art/sprites/units", u"a.bin", ""},
          {u"", u"list.txt", "art sprites units\n"}},
         {},
         {u"/art/sprites/units"},
         1},
        {"siblings of short names, which collide with others in structured ways",
         {{u"/data/mods/abc", u"a.bin", ""},
          {u"/data/mods/xyz", u"b.bin", ""},
          {u"", u"list.txt", "data mods abc xyz\n"}},
         {},
         {u"/data/mods/abc", u"/data/mods/xyz"},
         2},
        {"siblings whose words the data do not hold",
         {{u"/data/mods/alpha", u"a.bin", ""},
          {u"/data/mods/beta", u"b.bin", ""},
          {u"", u"list.txt", "data mods alpha\n"}},
         {},
         {u"/data/mods/alpha", u"/data/mods/beta"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = run({c.entries});
        for (const std::u16string& dir : c.written) {
            const auto found = named(findings, Dir, dir);
            // The assertion comes before the result is dereferenced, since named gives nothing for
            // a directory that was not found.
            ASSERT_TRUE(found);
            EXPECT_EQ(found->text, dir);
            EXPECT_TRUE(found->verified);
            EXPECT_EQ(found->kind, NameKind::Composed);
        }
        for (const std::u16string& dir : c.notWritten) {
            EXPECT_FALSE(named(findings, Dir, dir));
            EXPECT_FALSE(heldBack(findings, Dir, dir));
        }
        EXPECT_EQ(findings.report.composedSingles, c.alone);
    }
}

// The same folder word matching below two folders of evidence confirms
// both: "locale" in each of two verified folders, with no file of it named.
TEST(ComposedDirectories, OneWordBelowTwoBasesConfirmsBoth) {
    // Runs the same data with or without the second locale folder, so the outcomes differ only by
    // that support.
    const auto search = [](bool both) {
        Search s;
        s.entries = {{u"/mods/beds", u"init.lua", ""},
                     {u"/mods/boats", u"init.lua", ""},
                     {u"/mods/beds/locale", u"beds.de.tr", ""},
                     {u"", u"list.txt", std::string("\"mods/beds/init.lua\" \"mods/boats/init.lua\" locale\n")}};
        if (both) s.entries.push_back({u"/mods/boats/locale", u"boats.de.tr", ""});
        return run(s);
    };
    const Findings both = search(true);
    ASSERT_TRUE(named(both, Dir, u"/mods/beds/locale"));
    ASSERT_TRUE(named(both, Dir, u"/mods/boats/locale"));
    EXPECT_EQ(named(both, Dir, u"/mods/boats/locale")->kind, NameKind::Composed);
    const Findings alone = search(false);
    EXPECT_FALSE(named(alone, Dir, u"/mods/beds/locale"));
    // The one match left is counted as alone instead of being named.
    EXPECT_EQ(alone.report.composedSingles, 1u);
}

// The hash ignores case: a folder's word is written as the data spell it
// most often, in paths first, whichever single string holds it most.
TEST(ComposedDirectories, ALetterCaseTheEvidenceHoldsMostOften) {
    // As a bare word "Mods" leads by two to one, but in paths "mods" stands twice and "Mods"
    // never, so paths decide. "alpha" is in no path and wins by two to one over "ALPHA".
    const Findings findings =
        run({{{u"/data/mods/alpha", u"a.bin", ""},
              {u"/data/mods/beta", u"b.bin", ""},
              {u"", u"list.txt",
               "data Mods Mods x/mods y/mods mods alpha beta ALPHA alpha\n"}}});
    ASSERT_TRUE(named(findings, Dir, u"/data/mods/alpha"));
    EXPECT_EQ(named(findings, Dir, u"/data/mods/alpha")->text, u"/data/mods/alpha");
    EXPECT_EQ(named(findings, Dir, u"/data/mods/beta")->text, u"/data/mods/beta");
}

// The search itself: each depth found once, from a base with a state of
// its own, and nothing beyond the work given.
TEST(ComposedDirectories, SearchFindsEachDepthWithinItsWork) {
    const std::vector<std::u16string> words = {u"a", u"bb", u"ccc"};
    const std::u16string base = u"/root";
    // One target for each depth from one to three words below the base, with the words in an order
    // other than that of the list.
    const std::vector<std::u16string> texts = {u"/root/bb", u"/root/a/ccc", u"/root/ccc/a/bb"};
    std::vector<vrk::NameHash> targets;
    for (const std::u16string& text : texts) targets.push_back(vrk::directoryHash(text));
    names::ComposeSearch search = names::startComposing(words, targets, 1 << 20);
    // The state is the hash carried through the base's text, from which the search goes on with
    // the words below it. The number 7 is only a label, which must come back in each match.
    ASSERT_TRUE(names::composeBelow(search, 7, names::continueHash(names::kHashStart, base), 1 << 20));
    std::vector<std::u16string> found;
    for (const names::ComposedMatch& match : search.matches) {
        EXPECT_EQ(match.base, 7u);
        found.push_back(names::composedText(base, words, match));
        // Hashing the rebuilt text again proves that the word choices stored in a match really
        // lead to its hash.
        EXPECT_EQ(vrk::directoryHash(found.back()), match.hash);
    }
    // Sorted because this test does not fix the order in which the matches come.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::u16string>{u"/root/a/ccc", u"/root/bb", u"/root/ccc/a/bb"}));
    // Index 0 counts paths of one word and index 2 those of three: 3 words give 3 and 3 * 3 * 3 =
    // 27.
    EXPECT_EQ(search.tried[0], 3u);
    EXPECT_EQ(search.tried[2], 27u);

    // Starting the search already costs work, so the limit is set from small.work. Two units more
    // are too few for this base: the call returns false, adds no match and sets limitReached.
    names::ComposeSearch small = names::startComposing(words, targets, 1 << 20);
    EXPECT_FALSE(names::composeBelow(small, 0, names::continueHash(names::kHashStart, base),
                                     small.work + 2));
    EXPECT_TRUE(small.matches.empty());
    EXPECT_TRUE(small.limitReached);
}

// The whole search on several threads: directories matched below many
// bases and folders composed below them, found as one thread finds them.
TEST(ComposedDirectories, TheSearchFindsTheSameOnAnyNumberOfThreads) {
    // Forty rounds give 120 folders of three shapes: sets that strings name in full, textures
    // folders known only by their words, and walk folders below player0 to player9. Round 13, for
    // example, makes /gfx/player3/walk13, while only /gfx/player0/walk0 is spelled out.
    Search search;
    std::string list;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        const std::u16string u(n.begin(), n.end());
        search.entries.push_back({u"/data/maps/set" + u, u"level" + u + u".bin", ""});
        search.entries.push_back({u"/mods/m" + u + u"/textures", u"t" + u + u".png", ""});
        search.entries.push_back({u"/gfx/player" + std::u16string(1, char16_t(u'0' + i % 10)) +
                                      u"/walk" + u,
                                  u"w.png", ""});
        list += "\"data/maps/set" + n + "/level" + n + ".bin\" maps/set" + n + " m" + n +
                " walk" + n + " \"t" + n + ".png\"\n";
    }
    list += "mods textures gfx player0 \"gfx/player0/walk0/w.png\"\n";
    search.entries.push_back({u"", u"list.txt", list});
    // Flattens the findings to lines of text so that one comparison covers names, flags, sources
    // and counters. The lines are not sorted, so a change of order between thread counts fails
    // too.
    const auto described = [](const Findings& findings) {
        std::vector<std::string> lines;
        const auto add = [&](const char* what, const FoundName& name) {
            lines.push_back(std::string(what) + " " + std::to_string(name.hash) + " " +
                            std::string(name.text.begin(), name.text.end()) + " " +
                            std::to_string(name.verified) + std::to_string(name.inPath) +
                            std::to_string(int(name.kind)) + " " +
                            std::to_string(name.occurrences) + " " + std::to_string(name.source));
        };
        for (const FoundName& name : findings.named) add("named", name);
        for (const FoundName& name : findings.heldBack) add("held", name);
        lines.push_back(std::to_string(findings.ambiguous.size()) + " " +
                        std::to_string(findings.report.directoryCandidatesTested) + " " +
                        std::to_string(findings.report.composedBases) + " " +
                        std::to_string(findings.report.composedSingles) + " " +
                        std::to_string(findings.report.rounds));
        return lines;
    };
    search.options.jobs = 1;
    const std::vector<std::string> one = described(run(search));
    // Guards against a comparison of results that are equal only because they are nearly empty.
    ASSERT_GT(one.size(), 100u);
    for (const unsigned jobs : {2u, 3u, 8u}) {
        search.options.jobs = jobs;
        EXPECT_EQ(described(run(search)), one) << jobs << " threads";
    }
}

// Bases composed together, on any number of threads, give what composing
// them one by one gives: the same matches in the same order, the same
// work, and the same base where the work runs out.
TEST(ComposedDirectories, BasesTogetherOnThreadsMatchOneByOne) {
    // More words than one part of the work on threads takes of a base, a
    // match among the last of them.
    std::vector<std::u16string> words = {u"a", u"bb", u"ccc", u"dd"};
    // With the four words above this makes 74, each a "w" and one character counted up from 'A'.
    // Index 63, used in a target below, is the one for i = 59.
    for (int i = 0; i < 70; ++i) {
        words.emplace_back(u"w");
        words.back().push_back(char16_t(u'A' + i));
    }
    std::vector<std::u16string> baseTexts;
    std::vector<vrk::NameHash> targets;
    // Every base has two targets, /a/bb and /ccc. Bases 0, 3, 6 and 9 get one of three words and
    // bases 0, 4 and 8 one with a late word, so the matches are spread unevenly over the bases.
    for (int i = 0; i < 12; ++i) {
        baseTexts.push_back(u"/base" + std::u16string(1, char16_t(u'a' + i)));
        targets.push_back(vrk::directoryHash(baseTexts.back() + u"/a/bb"));
        targets.push_back(vrk::directoryHash(baseTexts.back() + u"/ccc"));
        if (i % 3 == 0) targets.push_back(vrk::directoryHash(baseTexts.back() + u"/dd/ccc/a"));
        if (i % 4 == 0)
            targets.push_back(vrk::directoryHash(baseTexts.back() + u"/" + words[63] + u"/bb"));
    }
    std::vector<names::BaseToCompose> bases;
    // The labels are the odd numbers 1 to 23, so a match that carried the position in the list
    // instead of the label would differ.
    for (std::uint32_t i = 0; i < baseTexts.size(); ++i)
        bases.push_back({i * 2 + 1, names::continueHash(names::kHashStart, baseTexts[i])});
    const names::ComposeSearch fresh = names::startComposing(words, targets, 1 << 20);
    // Enough work for all bases, and for seven and part of an eighth.
    const std::uint64_t perBase = 1 + words.size() + words.size() * words.size();
    // Both limits are counted from fresh.work, as the work spent on starting is already in that
    // figure. The second allows 7 * 5551 + 9 = 38866 more, which ends inside the eighth base.
    for (const std::uint64_t work : {fresh.work + 100 * perBase, fresh.work + 7 * perBase + 9}) {
        names::ComposeSearch one = fresh;
        std::size_t composed = 0;
        for (const names::BaseToCompose& base : bases) {
            // Stops at the first base that does not fit, so composed is the number of bases done
            // in full, which composeBelowEach must return as well.
            if (!names::composeBelow(one, base.base, base.state, work)) break;
            ++composed;
        }
        for (const unsigned jobs : {1u, 2u, 5u}) {
            SCOPED_TRACE("work " + std::to_string(work) + ", jobs " + std::to_string(jobs));
            // A search gathers matches and work as it goes, so each thread count starts from its
            // own copy of the fresh one.
            names::ComposeSearch together = fresh;
            EXPECT_EQ(names::composeBelowEach(together, bases, work, jobs), composed);
            // The matches are compared unsorted: threads must deliver them in the order of the
            // bases. The counters must agree too, including whatever the base cut short has added.
            EXPECT_EQ(together.matches, one.matches);
            EXPECT_EQ(together.tried, one.tried);
            EXPECT_EQ(together.composedParents, one.composedParents);
            EXPECT_EQ(together.work, one.work);
            EXPECT_EQ(together.limitReached, one.limitReached);
        }
        // Shows that the equal results are not empty: each base done in full gives at least its
        // /a/bb and /ccc.
        EXPECT_GE(one.matches.size(), 2 * composed);
    }
}

}  // namespace
