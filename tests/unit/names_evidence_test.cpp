
namespace {

// A folder no string writes whole: "units/tank" and "props/crate" are
// written relative to /images, and "images" is only a word of the data.
// Under "/images", composed of the root and that word, the pair of
// units/tank.png verifies /images/units; a folder matched alone under a
// composed one stays unnamed.
TEST(NameEvidence, AFolderComposedOfAWordVerifiesThroughAPairBelowIt) {
    const Findings findings = run({{{u"/images/units", u"tank.png", kPngData},
                                    {u"/images/props", u"crate.png", kPngData},
                                    {u"/images/other", u"x.bin", ""},
                                    {u"", u"list.txt", "folder images\nsprite \"units/tank\"\n"
                                                       "other\n"}}});
    const auto units = named(findings, Dir, u"/images/units");
    ASSERT_TRUE(units);
    EXPECT_EQ(units->text, u"/images/units");
    EXPECT_TRUE(units->verified);
    EXPECT_EQ(units->kind, NameKind::Composed);
    ASSERT_TRUE(named(findings, File, u"tank.png"));
    EXPECT_FALSE(named(findings, Dir, u"/images/other"));
    EXPECT_FALSE(heldBack(findings, Dir, u"/images/other"));
    EXPECT_GT(findings.report.composedBases, 0u);
}

// Two sibling folders that each match below one composed folder confirm
// each other; either alone is not written.
TEST(NameEvidence, TwoSiblingsThroughAComposedParentConfirmEachOther) {
    const auto search = [](bool both) {
        Search s{{{u"/images/units", u"a.bin", ""},
                  {u"/images/props", u"b.bin", ""},
                  {u"", u"list.txt", std::string("images\nunits\n") + (both ? "props\n" : "")}}};
        return run(s);
    };
    const Findings both = search(true);
    ASSERT_TRUE(named(both, Dir, u"/images/units"));
    ASSERT_TRUE(named(both, Dir, u"/images/props"));
    EXPECT_EQ(named(both, Dir, u"/images/props")->kind, NameKind::Composed);
    const Findings alone = search(false);
    EXPECT_FALSE(named(alone, Dir, u"/images/units"));
}

}  // namespace
