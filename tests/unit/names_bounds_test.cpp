// The work of the name search stays bounded whatever the data hold: single
// matches do not feed on each other, the bases they add stay within their
// limit of work, the extensions tried are bounded in number, and guessing
// keeps to its budget of candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "names/guess.h"
#include "names/name_finder.h"
#include "tests/fixtures/token_soup.h"
#include "tests/unit/names_search_fixture.h"

namespace {

using namespace names_fixture;

// /alpha/beta is a single match under the root. Single matches under it
// ("gamma/delta") are found, but do not become bases themselves: a chain
// of chance matches would otherwise grow round after round. Once a file
// below confirms /alpha/beta/gamma/delta, it is a base like any verified
// directory, and the single match below it is found.
TEST(SearchBounds, SingleMatchesBecomeBasesOnlyUnderEvidence) {
    struct Case {
        const char* what;
        std::string confirmation;
        bool deepestFound;
    };
    const Case cases[] = {
        {"a chain of single matches", "", false},
        {"the middle link confirmed", " \"gamma/delta/readme.txt\"", true},
    };
    for (const Case& c : cases) {
        const Findings findings = run({{{u"/alpha/beta", u"one.dat", ""},
                                        {u"/alpha/beta/gamma/delta", u"readme.txt", ""},
                                        {u"/alpha/beta/gamma/delta/epsilon/zeta", u"two.dat", ""},
                                        {u"", u"index.txt",
                                         "\"alpha/beta\" \"gamma/delta\" \"epsilon/zeta\"" +
                                             c.confirmation}}});
        auto found = [&](std::u16string_view dir) {
            return named(findings, Dir, dir) || heldBack(findings, Dir, dir);
        };
        EXPECT_TRUE(found(u"/alpha/beta")) << c.what;
        EXPECT_TRUE(found(u"/alpha/beta/gamma/delta")) << c.what;
        EXPECT_EQ(found(u"/alpha/beta/gamma/delta/epsilon/zeta"), c.deepestFound) << c.what;
    }
}

// The shape that made the search run for minutes: 200 KB of random
// path-like tokens among 100,000 entries of random hashes, where every base
// gives single matches by chance, and a hundred known directories, each a
// base of evidence that gives them too.
TEST(SearchBounds, ChanceMatchesAmongManyHashesStayWithinTheLimit) {
    Search search;
    search.entries = {{u"", u"tokens.txt", fixtures::tokenSoup(200'000, 7)}};
    search.moreHashes = fixtures::randomHashPairs(100'000, 11);
    for (int i = 0; i < 100; ++i) {
        const std::u16string dir = u"/known" + std::u16string(1, u'a' + i % 26) +
                                   std::u16string(1, u'a' + i / 26);
        search.entries.push_back({dir, u"file.dat", ""});
        search.known.emplace(vrk::hashName(dir), dir);
    }
    search.options.singleMatchBaseWork = 2'000'000;
    const names::FindingReport report = run(search).report;
    EXPECT_GT(report.singleMatchBases, 0u);
    EXPECT_GT(report.singleMatchBasesLeftOut, 0u);  // the limit was reached
    EXPECT_LE(report.singleMatchBaseWork, search.options.singleMatchBaseWork);
    // Single matches add one round, to join the bases they give; none of
    // those gives bases in turn.
    EXPECT_LE(report.rounds, 3u);
    EXPECT_FALSE(report.roundLimitReached);
}

// A base is joined from the archive's side when the strings propose more
// relative directories than the archive has directory hashes times their
// lengths, and from the strings' side otherwise: the names are the same.
TEST(SearchBounds, NamesDoNotDependOnWhichSideJoinsTheBases) {
    const std::vector<Entry> entries = {
        {u"/data/maps", u"level1.bin", ""},
        {u"/data/sounds", u"click.wav", ""},
        {u"", u"index.txt", "\"data/maps/level1.bin\" \"sounds/click.wav\""}};
    // Few strings: joined from their side. Many: from the archive's.
    const Search sides[] = {{.entries = entries},
                            {.entries = entries, .scans = {fixtures::tokenSoup(40'000, 3)}}};
    for (const Search& search : sides) {
        const Findings findings = run(search);
        for (const char16_t* dir : {u"", u"/data/maps", u"/data/sounds"}) {
            const auto name = named(findings, Dir, dir);
            ASSERT_TRUE(name) << search.scans.size();
            EXPECT_EQ(name->text, dir);
            EXPECT_TRUE(name->verified);
        }
        EXPECT_TRUE(named(findings, File, u"click.wav")) << search.scans.size();
    }
}

// Every name of a table of 600 files of as many extensions is verified as
// the data spell it; the extensions beyond the most the search tries on
// other names are reported.
TEST(SearchBounds, ExtensionsBeyondTheLimitAreReportedNotTried) {
    Search search;
    std::string references;
    for (int i = 0; i < 600; ++i) {
        const std::string number = std::to_string(1000 + i);
        const std::string file = "f" + number + ".e" + number;
        search.entries.push_back({u"/table", std::u16string(file.begin(), file.end()), ""});
        references += "\"table/" + file + "\" ";
    }
    search.entries.push_back({u"", u"index.txt", references});
    const Findings findings = run(search);
    EXPECT_GT(findings.report.extensionsLeftOut, 0u);
    EXPECT_EQ(findings.report.filesNamedAfter, 600u);
}

// Guessing tries at most its budget of candidates and counts the rest. A
// kind of guess that needs little is tried whole; the numbered series of
// "level", thousands of candidates, is cut short.
TEST(SearchBounds, GuessingKeepsToItsBudget) {
    const Search search{{{u"/data/maps", u"level01.map", ""},
                         {u"/data/more", u"level02.map", ""},
                         {u"/data/sounds", u"click.wav", ""},
                         {u"", u"index.txt", "\"data/maps/level01.map\" play sounds"}}};
    const names::NameFinder finder = fedFinder(search);
    const Findings findings = names::findNames(finder);
    const names::Guesses all = names::guessNames(finder, findings, UINT64_MAX);
    ASSERT_EQ(all.candidatesLeftUntried, 0u);
    ASSERT_GT(all.candidatesTested, 1000u);
    auto guessed = [](const names::Guesses& guesses, std::u16string_view text) {
        return std::any_of(guesses.names.begin(), guesses.names.end(),
                           [&](const FoundName& name) { return name.text == text; });
    };
    EXPECT_TRUE(guessed(all, u"/data/sounds"));
    EXPECT_TRUE(guessed(all, u"level02.map"));

    struct Case {
        std::uint64_t budget;
        bool directoryGuessed;
    };
    for (const Case c : {Case{0, false}, Case{100, true}, Case{all.candidatesTested - 1, true}}) {
        const names::Guesses cut = names::guessNames(finder, findings, c.budget);
        EXPECT_LE(cut.candidatesTested, c.budget);
        EXPECT_EQ(cut.candidatesTested + cut.candidatesLeftUntried, all.candidatesTested);
        EXPECT_GT(cut.candidatesLeftUntried, 0u);
        EXPECT_EQ(guessed(cut, u"/data/sounds"), c.directoryGuessed) << c.budget;
        if (c.budget < 1000) {
            EXPECT_FALSE(guessed(cut, u"level02.map")) << c.budget;
        }
        for (const FoundName& name : cut.names) EXPECT_TRUE(guessed(all, name.text));
    }
}

}  // namespace
