// The kinds of evidence beyond a path written whole: what an entry's data
// are, an entry's own words, a numbered series; and the cases that must
// give nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/guess.h"
#include "names/name_finder.h"
#include "tests/unit/names_search_fixture.h"

namespace {

using namespace names_fixture;
using names::NameKind;

const std::string kPngData = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\x7f');
const std::string kOggData = std::string("OggS\0\x02", 6) + std::string(64, '\x05');

// Each kind of evidence names an entry whose name no string spells whole,
// verified, with its kind.
TEST(NameEvidence, EachKindNamesItsEntry) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::u16string file;
        NameKind kind;
    };
    const std::vector<Case> cases = {
        {"a reference without extension before PNG data",
         {{u"/gfx/tiles", u"grass.png", kPngData}, {u"", u"list.txt", "tile gfx/tiles/grass\n"}},
         u"grass.png",
         NameKind::Type},
        {"a reference without extension before OGG data",
         {{u"/sfx", u"boom.ogg", kOggData}, {u"", u"list.txt", "sound = \"sfx/boom\"\n"}},
         u"boom.ogg",
         NameKind::Type},
        {"a JSON entry holding its own id",
         {{u"/items", u"rusty_sword.json", "{\"id\": \"rusty_sword\", \"damage\": 3}\n"}},
         u"rusty_sword.json",
         NameKind::Self},
        {"an XML entry whose root element names it",
         {{u"/ui", u"menu.xml", "<?xml version=\"1.0\"?>\n<menu>\n</menu>\n"}},
         u"menu.xml",
         NameKind::Self},
        {"a member of a found name's series",
         {{u"/gfx", u"stone1.png", kPngData},
           {u"/gfx", u"stone7.png", kPngData},
           {u"", u"list.txt", "\"gfx/stone1.png\"\n"}},
         u"stone7.png",
         NameKind::Series},
        {"a member of a numbered template written in the data",
         {{u"/gfx/anim", u"frame_07.png", kPngData},
          {u"", u"anim.txt", "frames \"gfx/anim/frame_%02d.png\"\n"}},
         u"frame_07.png",
         NameKind::Series},
        {"a member of a template of a word and a number",
         {{u"/sfx", u"boom_3.ogg", kOggData},
          {u"", u"list.txt", "\"sfx/%s_%d.ogg\" \"boom\"\n"}},
         u"boom_3.ogg",
         NameKind::Series},
        {"a member of a template of a word alone",
         {{u"/maps", u"castle.map", std::string(64, '\x01')},
          {u"", u"list.txt", "\"maps/%s.map\" \"castle\"\n"}},
         u"castle.map",
         NameKind::Series},
        {"a member of a zero-padded series",
         {{u"/gfx", u"frame_02.png", kPngData},
           {u"/gfx", u"frame_11.png", kPngData},
           {u"", u"list.txt", "\"gfx/frame_02.png\"\n"}},
         u"frame_11.png",
         NameKind::Series},
    };
    for (const Case& c : cases) {
        Search search;
        search.entries = c.entries;
        const Findings findings = run(search);
        const auto file = named(findings, File, c.file);
        ASSERT_TRUE(file) << c.what;
        EXPECT_EQ(file->text, c.file) << c.what;
        EXPECT_TRUE(file->verified) << c.what;
        EXPECT_EQ(file->kind, c.kind) << c.what;
        const auto counted = findings.report.namedByKind.find(c.kind);
        EXPECT_TRUE(counted != findings.report.namedByKind.end() && counted->second == 1u) << c.what;
    }
}

// Where an entry's name comes from: the entry whose data hold the
// evidence, counted from 1.
TEST(NameEvidence, ANameTellsWhereItsEvidenceWasSeen) {
    const Findings findings = run({{{u"/gfx/tiles", u"grass.png", kPngData},
                                    {u"/items", u"rusty_sword.json", "{\"id\": \"rusty_sword\"}"},
                                    {u"", u"list.txt", "tile gfx/tiles/grass\n"}}});
    const auto grass = named(findings, File, u"grass.png");
    const auto sword = named(findings, File, u"rusty_sword.json");
    ASSERT_TRUE(grass && sword);
    EXPECT_EQ(grass->source, 3u);
    EXPECT_EQ(sword->source, 2u);
}

// A name whose extension the entry's data contradict is never written,
// though a string spells the whole path; it is counted. The same name with
// an extension the data agree with is written.
TEST(NameEvidence, AnExtensionTheDataContradictIsNotWritten) {
    const Findings contradicted =
        run({{{u"/sfx", u"water.ogg", kPngData}, {u"", u"list.txt", "\"sfx/water.ogg\"\n"}}});
    EXPECT_FALSE(named(contradicted, File, u"water.ogg"));
    EXPECT_FALSE(heldBack(contradicted, File, u"water.ogg"));
    EXPECT_EQ(contradicted.report.contradictedByType, 1u);

    const Findings agreed =
        run({{{u"/sfx", u"water.ogg", kOggData}, {u"", u"list.txt", "\"sfx/water.ogg\"\n"}}});
    ASSERT_TRUE(named(agreed, File, u"water.ogg"));
    EXPECT_EQ(named(agreed, File, u"water.ogg")->kind, NameKind::Pair);
    EXPECT_EQ(agreed.report.contradictedByType, 0u);
}

// An entry's words that do not give its own hash name nothing, and a
// series proposes only members that are entries of the found name's
// directory.
TEST(NameEvidence, WordsAndSeriesThatMatchNoPairNameNothing) {
    const Findings findings = run({{{u"/items", u"axe.json", "{\"id\": \"rusty_sword\"}"},
                                    {u"/gfx", u"stone1.png", kPngData},
                                    {u"/other", u"stone2.png", kPngData},
                                    {u"", u"list.txt", "\"gfx/stone1.png\"\n"}}});
    EXPECT_FALSE(named(findings, File, u"axe.json"));
    EXPECT_FALSE(named(findings, File, u"stone2.png"));
    EXPECT_FALSE(heldBack(findings, File, u"stone2.png"));
}

// A bare word matched with an extension found elsewhere, in front of no
// path: written where the entry's data are of the kind the extension goes
// by, and only then; a short word only where no other short text of its
// length collides with it.
TEST(NameEvidence, AWordCompletedByItsEntrysTypeIsWrittenAlone) {
    struct Case {
        const char* what;
        std::u16string file;
        std::string data;
        const char* word;
        bool written;
    };
    const std::vector<Case> cases = {
        {"PNG data, .png", u"kitty.png", kPngData, "kitty", true},
        {"OGG data, .ogg", u"purr.ogg", kOggData, "purr", true},
        {"data of no known kind", u"kitty.png", std::string(64, '\x01'), "kitty", false},
        {"a short word no other collides with", u"tdm.png", kPngData, "tdm", true},
        {"a short word \"e2f\" collides with", u"ctf.png", kPngData, "ctf", false},
        {"a short word \"as\" collides with", u"c1.png", kPngData, "c1", false},
    };
    for (const Case& c : cases) {
        // ".png" and ".ogg" are confirmed by names a path verifies; the word
        // stands alone in an entry of another directory.
        Search search{{{u"/gfx", u"ref.png", kPngData},
                       {u"/sfx", u"ref.ogg", kOggData},
                       {u"/skins/body", c.file, c.data},
                       {u"/skins", u"blue.txt", std::string("body: ") + c.word + "\n"},
                       {u"", u"list.txt", "\"gfx/ref.png\" \"sfx/ref.ogg\"\n"}}};
        const Findings findings = run(search);
        const auto file = named(findings, File, c.file);
        EXPECT_EQ(file.has_value(), c.written) << c.what;
        if (file) {
            EXPECT_EQ(file->text, c.file) << c.what;
            EXPECT_EQ(file->kind, NameKind::Single) << c.what;
        }
    }
}

// A template's members name nothing outside the directories its string
// writes, nor where the data contradict their extension.
TEST(NameEvidence, TemplateMembersElsewhereOrOfAnotherTypeNameNothing) {
    const Findings findings =
        run({{{u"/other", u"frame_07.png", kPngData},
              {u"/gfx/anim", u"frame_08.ogg", kPngData},
              {u"", u"anim.txt", "\"gfx/anim/frame_%02d.png\" \"gfx/anim/frame_%02d.ogg\"\n"}}});
    EXPECT_FALSE(named(findings, File, u"frame_07.png"));
    EXPECT_FALSE(named(findings, File, u"frame_08.ogg"));
}

// A path followed by what a program appends to it after a '~' (the
// changes to make to an image) names the file; a name that ends in '~'
// itself, without an extension before it, is left as it is.
TEST(NameEvidence, WhatFollowsAFileNameAfterATildeIsNotPartOfIt) {
    const Findings findings =
        run({{{u"/units", u"knight-attack-1.png", kPngData},
              {u"/notes", u"todo~", "x"},
              {u"", u"unit.cfg", "image=\"units/knight-attack-1.png~RC(magenta>red)\"\n"
                                 "\"notes/todo~\"\n"}}});
    const auto knight = named(findings, File, u"knight-attack-1.png");
    ASSERT_TRUE(knight);
    EXPECT_TRUE(knight->verified);
    EXPECT_TRUE(named(findings, File, u"todo~"));
}

std::vector<std::u16string> guessTexts(const Search& search) {
    const names::NameFinder finder = fedFinder(search);
    const Findings findings = names::findNames(finder);
    std::vector<std::u16string> texts;
    for (const FoundName& guess : names::guessNames(finder, findings).names) texts.push_back(guess.text);
    return texts;
}

bool has(const std::vector<std::u16string>& texts, std::u16string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Guesses are held to the same standard: a guess of an extension the data
// contradict is dropped, and so is a numbered series whose members each
// match an entry in a different directory; the same series side by side
// in one directory is kept.
TEST(NameEvidence, GuessesOfAContradictedTypeOrAChancePatternAreDropped) {
    // ".ogg" and ".png" are known from names found; "song" and "tile7" are
    // words of the data.
    const auto search = [](std::u16string a, std::u16string b, std::u16string c) {
        return Search{{{u"/x", u"ref.png", kPngData},
                       {u"/x", u"music.ogg", kOggData},
                       {u"/y", u"song.ogg", kPngData},
                       {u"/y", u"tune.ogg", kOggData},
                       {a, u"tile0.png", kPngData},
                       {b, u"tile1.png", kPngData},
                       {c, u"tile2.png", kPngData},
                       {u"", u"list.txt", "\"x/ref.png\" \"x/music.ogg\" song tune tile7\n"}}};
    };
    const auto spread = guessTexts(search(u"/a", u"/b", u"/c"));
    EXPECT_FALSE(has(spread, u"song.ogg"));
    // OGG data named by a word and ".ogg": written by the search itself.
    EXPECT_TRUE(named(run(search(u"/a", u"/b", u"/c")), File, u"tune.ogg"));
    EXPECT_FALSE(has(spread, u"tile0.png"));
    EXPECT_FALSE(has(spread, u"tile1.png"));

    const auto sideBySide = guessTexts(search(u"/a", u"/a", u"/a"));
    EXPECT_TRUE(has(sideBySide, u"tile0.png"));
    EXPECT_TRUE(has(sideBySide, u"tile2.png"));
}

// Numbered guesses of short stems side by side among short names:
// "cc2.png" meets "cat.png", as "c" and "a" differ by 2 where "2" and "t"
// differ by 66 (times 33). Dropped, with the colliding member beside it,
// while a longer series side by side is kept.
TEST(NameEvidence, ShortGuessesAnotherShortTextCollidesWithAreDropped) {
    Search search{{{u"/flags", u"ref.png", kPngData},
                   {u"/flags", u"cat.png", kPngData},
                   {u"/flags", u"cc3.png", kPngData},
                   {u"/gfx", u"tile0.png", kPngData},
                   {u"/gfx", u"tile2.png", kPngData},
                   {u"", u"list.txt", "\"flags/ref.png\" cc7 tile1\n"}}};
    const auto texts = guessTexts(search);
    EXPECT_FALSE(has(texts, u"cc2.png"));  // the hash of cat.png
    EXPECT_FALSE(has(texts, u"cc3.png"));  // right, but "cau" collides with it
    EXPECT_TRUE(has(texts, u"tile0.png"));
    EXPECT_TRUE(has(texts, u"tile2.png"));
}

}  // namespace

namespace {

// A folder no string writes whole: "units/tank" is written relative to
// /images, and "images" is only a word of the data. Under "/images",
// composed of the root and that word, the pair of units/tank.png verifies
// /images/units (and so /images is a folder of evidence).
TEST(NameEvidence, AFolderComposedOfAWordVerifiesThroughAPairBelowIt) {
    const Findings findings = run({{{u"/images/units", u"tank.png", kPngData},
                                    {u"", u"list.txt", "folder images\nsprite \"units/tank\"\n"}}});
    const auto units = named(findings, Dir, u"/images/units");
    ASSERT_TRUE(units);
    EXPECT_EQ(units->text, u"/images/units");
    EXPECT_TRUE(units->verified);
    EXPECT_EQ(units->kind, NameKind::Composed);
    ASSERT_TRUE(named(findings, File, u"tank.png"));
    EXPECT_GT(findings.report.composedBases, 0u);
}

// Two sibling folders that each match below one composed folder confirm
// each other; either alone is not written, only counted.
TEST(NameEvidence, TwoSiblingsThroughAComposedParentConfirmEachOther) {
    const auto search = [](bool both) {
        Search s;
        // The files the references name are not those of the folders.
        s.entries = {{u"/images/units", u"a.bin", ""},
                     {u"/images/props", u"b.bin", ""},
                     {u"", u"list.txt",
                      std::string("images\n\"units/tank.png\"\n") +
                          (both ? "\"props/crate.png\"\n" : "")}};
        return run(s);
    };
    const Findings both = search(true);
    ASSERT_TRUE(named(both, Dir, u"/images/units"));
    ASSERT_TRUE(named(both, Dir, u"/images/props"));
    EXPECT_EQ(named(both, Dir, u"/images/props")->kind, NameKind::Composed);
    EXPECT_EQ(both.report.composedSingles, 0u);
    const Findings alone = search(false);
    EXPECT_FALSE(named(alone, Dir, u"/images/units"));
    EXPECT_FALSE(heldBack(alone, Dir, u"/images/units"));
    EXPECT_EQ(alone.report.composedSingles, 1u);
}

}  // namespace
