#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "format/vrk_format.h"
#include "names/hash_steps.h"
#include "names/join.h"

namespace {

using names::JoinMatch;
using names::JoinPlan;

struct Texts {
    std::vector<std::u16string> prefixes;
    std::vector<std::u16string> suffixes;
};

std::vector<std::tuple<std::uint32_t, std::uint32_t, vrk::NameHash>> sorted(
    const std::vector<JoinMatch>& matches) {
    std::vector<std::tuple<std::uint32_t, std::uint32_t, vrk::NameHash>> out;
    for (const JoinMatch& match : matches) out.emplace_back(match.prefix, match.suffix, match.hash);
    std::sort(out.begin(), out.end());
    return out;
}

// Every plan finds exactly the pairs hashName finds, whatever the sizes
// of the two sides and of the targets.
TEST(Join, EveryPlanFindsThePairsHashingFinds) {
    Texts texts;
    for (const char16_t* prefix : {u"", u"/data/", u"/data/maps/", u"level", u"LEVEL", u"a"})
        texts.prefixes.emplace_back(prefix);
    for (const char16_t* suffix : {u"1.bin", u"01.bin", u"maps", u"", u"x", u".png"})
        texts.suffixes.emplace_back(suffix);
    std::vector<names::JoinPrefix> prefixes;
    std::vector<names::JoinSuffix> suffixes;
    for (std::uint32_t i = 0; i < texts.prefixes.size(); ++i)
        prefixes.push_back({names::continueHash(names::kHashStart, texts.prefixes[i]), i});
    for (std::uint32_t i = 0; i < texts.suffixes.size(); ++i)
        suffixes.push_back({names::continueHash(0, texts.suffixes[i]),
                            static_cast<std::uint32_t>(texts.suffixes[i].size()), i});
    // Targets: some joined texts, hashes no pair gives, and 1, which a
    // state of 0 is stored as.
    std::vector<vrk::NameHash> targets = {vrk::hashName(u"/data/maps/01.bin"),
                                          vrk::hashName(u"level1.bin"), vrk::hashName(u"ax"),
                                          0x12345678, 1};
    std::sort(targets.begin(), targets.end());
    std::vector<JoinMatch> expected;
    for (std::uint32_t p = 0; p < texts.prefixes.size(); ++p)
        for (std::uint32_t s = 0; s < texts.suffixes.size(); ++s) {
            const vrk::NameHash hash = vrk::hashName(texts.prefixes[p] + texts.suffixes[s]);
            if (std::binary_search(targets.begin(), targets.end(), hash))
                expected.push_back({p, s, hash});
        }
    ASSERT_EQ(expected.size(), 4u);  // level and LEVEL fold alike
    for (const JoinPlan plan : {JoinPlan::Direct, JoinPlan::ByPrefix, JoinPlan::BySuffix})
        EXPECT_EQ(sorted(names::joinMatching(prefixes, suffixes, targets, plan)), sorted(expected))
            << static_cast<int>(plan);
}

// A prefix whose state joined with a suffix is 0 has the stored hash 1.
TEST(Join, AStateOfZeroMatchesTheHashOne) {
    // The prefix state is made so that prefix + "a" ends in state 0.
    const std::uint32_t state = names::undoStep(0, u'a');
    const names::JoinPrefix prefixes[] = {{state, 0}};
    const names::JoinSuffix suffixes[] = {{names::continueHash(0, u"a"), 1, 0}};
    const vrk::NameHash targets[] = {1};
    for (const JoinPlan plan : {JoinPlan::Direct, JoinPlan::ByPrefix, JoinPlan::BySuffix})
        EXPECT_EQ(names::joinMatching(prefixes, suffixes, targets, plan).size(), 1u)
            << static_cast<int>(plan);
}

TEST(Join, TheCheapestPlanFollowsTheSizes) {
    EXPECT_EQ(names::cheapestPlan(10, 10, 3, 1000), JoinPlan::Direct);
    EXPECT_EQ(names::cheapestPlan(100000, 15, 5, 1000), JoinPlan::BySuffix);
    EXPECT_EQ(names::cheapestPlan(100, 100000, 10, 50), JoinPlan::ByPrefix);
    EXPECT_EQ(names::cheapestPlan(100000, 30, 5, 50), JoinPlan::BySuffix);
}

}  // namespace
