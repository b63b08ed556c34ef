#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "names/guess.h"
#include "names/name_finder.h"
#include "tests/fixtures/archive_bytes.h"
#include "tests/fixtures/token_soup.h"
#include "tests/unit/names_search_fixture.h"

namespace {

using namespace names_fixture;

using fixtures::utf16le;

// An entry's data name another entry's directory and file, in the forms
// references take; both hashes of that entry confirm the pair.
TEST(FindNames, AReferenceNamesAnotherEntrysDirectoryAndFile) {
    struct Case {
        const char* what;
        std::string data;
    };
    const Case cases[] = {
        {"quoted", "map = \"data/maps/level1.bin\"\n"},
        {"backslashes", "map = \"data\\maps\\level1.bin\"\n"},
        {"UTF-16LE", utf16le(std::u16string(u"\0data\\maps\\level1.bin\0", 22))},
        {"with a leading slash and a dot", "<map>/data/./maps/level1.bin</map>"},
    };
    for (const Case& c : cases) {
        const Findings findings =
            run({{{u"/data/maps", u"level1.bin", "\x01\x02"}, {u"", u"index.txt", c.data}}});
        const auto dir = named(findings, Dir, u"/data/maps");
        const auto file = named(findings, File, u"level1.bin");
        ASSERT_TRUE(dir && file) << c.what;
        EXPECT_EQ(dir->text, u"/data/maps") << c.what;
        EXPECT_EQ(file->text, u"level1.bin") << c.what;
        EXPECT_TRUE(dir->verified && file->verified) << c.what;
        // The root is the directory above a verified one; index.txt is
        // named by nothing.
        ASSERT_TRUE(named(findings, Dir, u"")) << c.what;
        EXPECT_FALSE(named(findings, File, u"index.txt")) << c.what;
        EXPECT_EQ(findings.report.directoriesNamedAfter, 2u) << c.what;
        EXPECT_EQ(findings.report.filesNamedAfter, 1u) << c.what;
    }
}

TEST(FindNames, ReferencesInScanFilesCountAsInEntries) {
    const Findings findings = run({.entries = {{u"/data/maps", u"level1.bin", ""}},
                                   .scans = {std::string("\0data/maps/level1.bin\0", 22)}});
    EXPECT_TRUE(named(findings, Dir, u"/data/maps"));
    EXPECT_TRUE(named(findings, File, u"level1.bin"));
}

// "sounds/click.wav" is relative to /data, which only the first round finds
// (as the directory above /data/maps).
TEST(FindNames, AReferenceRelativeToABaseFoundInALaterRound) {
    const Findings findings = run({{{u"/data/maps", u"level1.bin", ""},
                                    {u"/data/sounds", u"click.wav", ""},
                                    {u"", u"index.txt", "\"data/maps/level1.bin\" \"sounds/click.wav\""}}});
    const auto dir = named(findings, Dir, u"/data/sounds");
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->text, u"/data/sounds");
    EXPECT_TRUE(dir->verified);
    EXPECT_TRUE(named(findings, File, u"click.wav"));
    EXPECT_GE(findings.report.rounds, 2u);
}

// level2 is written without its extension; .bin comes from level1.bin.
TEST(FindNames, AReferenceWithoutExtensionTakesAKnownOne) {
    const Findings findings = run({{{u"/data/maps", u"level1.bin", ""},
                                    {u"/data/maps", u"level2.bin", ""},
                                    {u"", u"index.txt", "\"data/maps/level1.bin\" \"maps/level2\""}}});
    const auto file = named(findings, File, u"level2.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->text, u"level2.bin");
    EXPECT_TRUE(file->verified);
    EXPECT_TRUE(file->extensionAdded);
}

// ".sprite" is the extension of no name found, but a program that reads
// the archive spells it: a pair of hashes can then confirm a name with it,
// and a verified one makes it known, so that torch1.png's neighbour
// torch1.sprite, in the very directory, is confirmed as well.
TEST(FindNames, ExtensionsTheDataSpellServePairsOfHashes) {
    const std::vector<Entry> entries = {{u"/img", u"fond1.sprite", ""},
                                        {u"/img", u"torch1.png", ""},
                                        {u"/img", u"torch1.sprite", ""},
                                        {u"", u"level.txt", "\"img/fond1\" \"img/torch1.png\""}};
    const Findings without = run({entries});
    EXPECT_TRUE(named(without, File, u"torch1.png"));
    EXPECT_FALSE(named(without, File, u"fond1.sprite"));
    EXPECT_FALSE(named(without, File, u"torch1.sprite"));

    const Findings with = run({.entries = entries, .scans = {std::string("\0.sprite\0", 9)}});
    for (const char16_t* file : {u"fond1.sprite", u"torch1.sprite"}) {
        const auto name = named(with, File, file);
        ASSERT_TRUE(name);
        EXPECT_TRUE(name->verified);
        EXPECT_EQ(name->text, file);
    }
}

// /gui and /i3i share a hash: both verify the pair (hash of /gui,
// button.png). The one with more occurrences wins; a tie names nothing.
TEST(FindNames, CollidingCandidatesTheStrongerWinsATieIsAmbiguous) {
    ASSERT_EQ(vrk::hashName(u"/gui"), vrk::hashName(u"/i3i"));
    struct Case {
        int gui;
        int i3i;
        const char16_t* expected;  // nullptr: ambiguous
    };
    const Case cases[] = {{3, 1, u"/gui"}, {1, 3, u"/i3i"}, {2, 2, nullptr}};
    for (const Case& c : cases) {
        std::string data;
        for (int i = 0; i < c.gui; ++i) data += "\"gui/button.png\"\n";
        for (int i = 0; i < c.i3i; ++i) data += "\"i3i/button.png\"\n";
        const Findings findings =
            run({{{u"/gui", u"button.png", ""}, {u"", u"ui.txt", data}}});
        const auto dir = named(findings, Dir, u"/gui");
        const bool ambiguous =
            std::any_of(findings.ambiguous.begin(), findings.ambiguous.end(),
                        [](const names::AmbiguousName& a) { return a.hash == vrk::hashName(u"/gui"); });
        if (c.expected) {
            ASSERT_TRUE(dir) << c.gui << " " << c.i3i;
            EXPECT_EQ(dir->text, c.expected);
            EXPECT_FALSE(ambiguous);
        } else {
            EXPECT_FALSE(dir);
            EXPECT_TRUE(ambiguous);
            EXPECT_EQ(findings.report.ambiguousHashes, 1u);
        }
        EXPECT_TRUE(named(findings, File, u"button.png"));
    }
}

TEST(FindNames, NamesAlreadyKnownAreNotRepeated) {
    const Search search{
        .entries = {{u"/data/maps", u"level1.bin", ""},
                    {u"/data/sounds", u"click.wav", ""},
                    {u"", u"index.txt", "\"data/maps/level1.bin\" \"data/sounds/click.wav\""}},
        .known = {{vrk::hashName(u"/data/maps"), u"/data/maps"},
                  {vrk::hashName(u"level1.bin"), u"level1.bin"}}};
    const Findings findings = run(search);
    EXPECT_FALSE(named(findings, Dir, u"/data/maps"));
    EXPECT_FALSE(named(findings, File, u"level1.bin"));
    EXPECT_TRUE(named(findings, Dir, u"/data/sounds"));
    EXPECT_TRUE(named(findings, File, u"click.wav"));
    EXPECT_EQ(findings.report.directoriesNamedBefore, 1u);
    EXPECT_EQ(findings.report.filesNamedBefore, 1u);
    EXPECT_EQ(findings.report.directoriesNamedAfter, 3u);  // and the root
    EXPECT_EQ(findings.report.filesNamedAfter, 2u);
}

// The report counts entries whose whole path is named apart from the
// hashes: level1.bin is named, but not the directory of its second entry.
TEST(FindNames, TheReportCountsEntriesWhoseWholePathIsNamed) {
    const Search search{
        .entries = {{u"/data/maps", u"level1.bin", ""},
                    {u"/data/maps", u"level2.bin", ""},
                    {u"/data/sounds", u"click.wav", ""},
                    {u"/unnamed/x", u"level1.bin", ""},
                    {u"", u"index.txt", "\"data/maps/level1.bin\" \"sounds/click.wav\""}},
        .known = {{vrk::hashName(u"/data/maps"), u"/data/maps"},
                  {vrk::hashName(u"level1.bin"), u"level1.bin"}}};
    const names::FindingReport report = run(search).report;
    EXPECT_EQ(report.entries, 5u);
    EXPECT_EQ(report.entriesReadableBefore, 1u);  // /data/maps/level1.bin
    EXPECT_EQ(report.entriesReadableAfter, 2u);   // and /data/sounds/click.wav
    EXPECT_EQ(report.filesNamedAfter, 2u);
    EXPECT_EQ(report.files, 4u);
}

// A known directory is a base, and so is each directory above it.
TEST(FindNames, KnownDirectoriesAndThoseAboveThemAreBases) {
    const Search search{.entries = {{u"/data/maps", u"level1.bin", ""},
                                    {u"/data/sounds", u"click.wav", ""},
                                    {u"", u"index.txt", "\"sounds/click.wav\""}},
                        .known = {{vrk::hashName(u"/data/maps"), u"/data/maps"}}};
    EXPECT_TRUE(named(run(search), Dir, u"/data/sounds"));
}

// A bare name seen in an entry of the very directory of the file it names
// is verified by that directory, unless it is short and another short
// text collides with it.
TEST(FindNames, ANameSeenInItsOwnDirectoryIsVerified) {
    const Findings findings =
        run({{{u"/images/traps", u"spike.png", ""},
              {u"/images/traps", u"c1.png", ""},
              {u"/images/traps", u"spike.sprite", "(image \"spike.png\") (image \"c1.png\")"}}});
    const auto spike = named(findings, File, u"spike.png");
    ASSERT_TRUE(spike);
    EXPECT_TRUE(spike->verified);
    EXPECT_FALSE(named(findings, File, u"c1.png"));  // "as" collides with "c1"
    EXPECT_FALSE(named(findings, Dir, u"/images/traps"));  // no string says its name
}

// Single matches: a name only its own hash confirms.
TEST(FindNames, SingleMatchesAreWrittenOnlyWhenTheyTellThemselvesApart) {
    struct Case {
        const char* what;
        std::u16string file;
        std::string reference;
        bool writeSingles;
        bool written;
    };
    const Case cases[] = {
        {"spelled whole, long stem", u"theme_music.ogg", "\"theme_music.ogg\"", true, true},
        {"singles not wanted", u"theme_music.ogg", "\"theme_music.ogg\"", false, false},
        {"stem of three units another collides with", u"cat.ogg", "\"cat.ogg\"", true, false},
        {"stem of three units no other collides with", u"abc.ogg", "\"abc.ogg\"", true, true},
        {"not made like a name", u"th\u00E9me.ogg", "\"th\xC3\xA9me.ogg\"", true, false},
        {"a word with an extension added", u"castle.ogg", "the castle is dark", true, false},
        {"a path's name with an extension added", u"castle.ogg", "\"tunes/castle\"", true, true},
    };
    for (const Case& c : cases) {
        // other.ogg, verified through its directory, makes .ogg known.
        Search search{{{u"/sound/music", c.file, ""},
                       {u"/sound/effects", u"other.ogg", ""},
                       {u"/levels", u"one.lvl", c.reference + " \"sound/effects/other.ogg\""}}};
        search.options.writeSingles = c.writeSingles;
        const Findings findings = run(search);
        const auto file = named(findings, File, c.file);
        EXPECT_EQ(file.has_value(), c.written) << c.what;
        if (file) {
            EXPECT_FALSE(file->verified) << c.what;
            EXPECT_EQ(file->text, c.file) << c.what;
            EXPECT_EQ(findings.report.singleMatches, 1u) << c.what;
        } else {
            EXPECT_TRUE(heldBack(findings, File, c.file)) << c.what;
        }
    }
}

// A directory no string names a file in: a whole string that is a path of
// two components or more names it; a bare word does not.
TEST(FindNames, ADirectoryMatchedByAWholeStringIsWrittenOnlyFromAPath) {
    struct Case {
        const char* reference;
        bool written;
    };
    const Case cases[] = {{"prefix = \"droids/bartender\"", true},
                          {"prefix = \"bartender\"", false}};
    for (const Case& c : cases) {
        // /graphics/droids, verified through the first reference, is the base.
        const Findings findings =
            run({{{u"/graphics/droids/bartender", u"portrait.png", ""},
                  {u"/graphics/droids", u"list.txt", ""},
                  {u"", u"specs.lua", std::string("\"graphics/droids/list.txt\" ") + c.reference}}});
        ASSERT_TRUE(named(findings, Dir, u"/graphics/droids")) << c.reference;
        const auto dir = named(findings, Dir, u"/graphics/droids/bartender");
        EXPECT_EQ(dir.has_value(), c.written) << c.reference;
        if (dir) {
            EXPECT_FALSE(dir->verified) << c.reference;
        }
    }
}

// A file name of eight hex digits is read back as the hash it spells, not
// as the hash of its text: it cannot name the hash of its text.
TEST(FindNames, NoNameThatWouldReadBackAsAnotherHash) {
    const std::u16string hexName = u"0f0749ce";
    ASSERT_NE(vrk::hashName(hexName), vrk::fileNameHash(hexName));
    std::vector<names::EntryHashes> hashes = {{vrk::kRootDirectoryHash, vrk::hashName(hexName)}};
    names::NameFinder finder = names::startFinding(hashes, {});
    names::beginEntry(finder, 0);
    const std::string data = "\"0f0749ce\"";
    names::feedData(finder, std::as_bytes(std::span(data.data(), data.size())));
    names::endSource(finder);
    const Findings findings = names::findNames(finder);
    for (const FoundName& name : findings.named) EXPECT_NE(name.text, hexName);
    for (const FoundName& name : findings.heldBack) EXPECT_NE(name.text, hexName);
}

TEST(FindNames, TheCapOnKeptStringsIsReported) {
    Search search{{{u"/data/maps", u"level1.bin", ""},
                   {u"", u"index.txt", "\"data/maps/level1.bin\""}}};
    EXPECT_FALSE(run(search).report.candidateCapReached);
    search.options.candidateCapBytes = 1;
    const Findings capped = run(search);
    EXPECT_TRUE(capped.report.candidateCapReached);
    EXPECT_LE(capped.report.keptStrings, 1u);
}

// A file to scan fed before the archive's data keeps its strings though the
// data alone reach the cap; fed after them, its strings are the ones lost.
TEST(FindNames, WhatIsFedFirstIsKeptWhenTheDataReachTheCap) {
    const std::vector<names::EntryHashes> hashes = {
        {vrk::directoryHash(u"/sounds"), vrk::fileNameHash(u"jump.wav")},
        {vrk::kRootDirectoryHash, vrk::fileNameHash(u"tokens.txt")}};
    const std::string scan = "\"sounds/jump.wav\"";
    const std::string data = fixtures::tokenSoup(200'000, 5);
    names::FinderOptions options;
    options.candidateCapBytes = 64 << 10;
    for (const bool scanFirst : {true, false}) {
        names::NameFinder finder = names::startFinding(hashes, {}, options);
        auto feedScan = [&] {
            names::beginScanFile(finder);
            feed(finder, scan);
        };
        if (scanFirst) feedScan();
        const std::uint64_t lostBeforeData = names::stringsNotKept(finder);
        names::beginEntry(finder, 1);
        feed(finder, data);
        const std::uint64_t lostToData = names::stringsNotKept(finder) - lostBeforeData;
        if (!scanFirst) feedScan();
        const Findings findings = names::findNames(finder);
        EXPECT_TRUE(findings.report.candidateCapReached);
        EXPECT_GT(lostToData, 0u);
        EXPECT_EQ(lostBeforeData, 0u);
        EXPECT_EQ(findings.report.stringsNotKept, names::stringsNotKept(finder));
        EXPECT_EQ(named(findings, File, u"jump.wav").has_value(), scanFirst);
        EXPECT_EQ(named(findings, Dir, u"/sounds").has_value(), scanFirst);
    }
}

// The search tells a caller how far it has come, step by step and round by
// round, never past the total.
TEST(FindNames, ProgressIsToldForEveryRound) {
    Search search{{{u"/data/maps", u"level1.bin", ""},
                   {u"/data/sounds", u"click.wav", ""},
                   {u"", u"index.txt", "\"data/maps/level1.bin\" \"sounds/click.wav\""}}};
    std::vector<names::SearchProgress> told;
    search.options.progress = [&](const names::SearchProgress& at) { told.push_back(at); };
    const Findings findings = run(search);
    using Step = names::SearchProgress::Step;
    std::set<std::size_t> joiningRounds;
    bool indexing = false;
    for (const names::SearchProgress& at : told) {
        EXPECT_LT(at.done, at.total);
        indexing = indexing || at.step == Step::Indexing;
        if (at.step == Step::Joining) joiningRounds.insert(at.round);
    }
    EXPECT_TRUE(indexing);
    // The root in the first round, /data and /data/maps in the second.
    ASSERT_GE(findings.report.rounds, 2u);
    EXPECT_TRUE(joiningRounds.contains(1));
    EXPECT_TRUE(joiningRounds.contains(2));
}

// level02.map and level03.map are named nowhere: guesses of the series of
// level01.map, which is (in another directory: there they would be its
// series, verified by their pairs). /data/sounds is guessed from the known /data and
// the word "sounds". Guesses stay out of what the search names.
TEST(GuessNames, GuessesAreKeptApartFromTheNamesFound) {
    Search search{{{u"/data/maps", u"level01.map", ""},
                   {u"/data/more", u"level02.map", ""},
                   {u"/data/more", u"level03.map", ""},
                   {u"/data/sounds", u"click.wav", ""},
                   {u"", u"index.txt", "\"data/maps/level01.map\" play sounds"}}};
    const Findings findings = run(search);
    EXPECT_TRUE(named(findings, File, u"level01.map"));
    for (const char16_t* text : {u"level02.map", u"level03.map"})
        EXPECT_FALSE(named(findings, File, text)) << static_cast<int>(text[6]);
    EXPECT_FALSE(named(findings, Dir, u"/data/sounds"));

    const names::NameFinder finder = fedFinder(search);
    const names::Guesses guesses = names::guessNames(finder, names::findNames(finder));
    auto guessed = [&](NameRole role, std::u16string_view text) {
        return std::any_of(guesses.names.begin(), guesses.names.end(), [&](const FoundName& name) {
            return name.role == role && name.text == text && !name.verified;
        });
    };
    EXPECT_TRUE(guessed(File, u"level02.map"));
    EXPECT_TRUE(guessed(File, u"level03.map"));
    EXPECT_TRUE(guessed(Dir, u"/data/sounds"));
    for (const FoundName& name : guesses.names) {
        EXPECT_EQ(vrk::hashName(name.text), name.hash);
        EXPECT_FALSE(named(findings, name.role, name.text));  // nothing named twice
    }
    EXPECT_GT(guesses.candidatesTested, 0u);
}

// A word is spelled as the archive's data spell it, though a file to scan,
// read first, spells it as a program would.
TEST(GuessNames, WordsAreSpelledAsTheArchivesDataSpellThem) {
    const Search search{.entries = {{u"/data/maps", u"level01.map", ""},
                                    {u"/data/sounds", u"click.wav", ""},
                                    {u"", u"index.txt", "\"data/maps/level01.map\" play sounds"}},
                        .scans = {"class Sounds;"}};
    const names::NameFinder finder = fedFinder(search);
    const names::Guesses guesses = names::guessNames(finder, names::findNames(finder));
    const auto sounds = std::find_if(guesses.names.begin(), guesses.names.end(), [](const FoundName& name) {
        return name.hash == vrk::hashName(u"/data/sounds");
    });
    ASSERT_NE(sounds, guesses.names.end());
    EXPECT_EQ(sounds->text, u"/data/sounds");
}

TEST(NameListLines, DirectoriesFirstThenFilesEachSorted) {
    const std::vector<FoundName> names = {{1, File, u"b.txt"},   {2, Dir, u"/z"},
                                          {3, File, u"a.txt"},   {4, Dir, u""},
                                          {5, Dir, u"/a/b"}};
    const std::vector<std::u16string> expected = {u"", u"/a/b", u"/z", u"a.txt", u"b.txt"};
    EXPECT_EQ(names::nameListLines(names), expected);
}

}  // namespace
