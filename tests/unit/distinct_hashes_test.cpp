// The distinct hashes of a table: held in one reading, or found by passes
// over ranges of hash values when a small limit leaves no room for them,
// the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "check/distinct_hashes.h"

namespace {

using vrk::EntryFields;
using vrk::NameHash;
using Hashes = std::vector<NameHash>;

struct Counted {
    Hashes directories;  // in the order visited
    Hashes files;
    int passes = 0;
    bool ok = false;
};

Counted countDistinct(const std::vector<EntryFields>& table, check::DistinctHashLimits limits,
                      int failingPass = -1) {
    check::TableHashes hashes;
    hashes.limits = limits;
    for (const EntryFields& entry : table) check::addEntryHashes(hashes, entry);
    Counted counted;
    const auto readTable = [&](auto onEntry) {
        if (counted.passes++ == failingPass) return false;
        for (const EntryFields& entry : table) onEntry(entry);
        return true;
    };
    counted.ok = check::forEachDistinct(
        hashes, readTable, [&](NameHash hash) { counted.directories.push_back(hash); },
        [&](NameHash hash) { counted.files.push_back(hash); });
    return counted;
}

// What forEachDistinct must visit: each hash once, in increasing order.
Hashes sortedDistinct(const std::vector<EntryFields>& table, NameHash EntryFields::*field) {
    std::set<NameHash> distinct;
    for (const EntryFields& entry : table) distinct.insert(entry.*field);
    return {distinct.begin(), distinct.end()};
}

std::vector<EntryFields> tableOf(const Hashes& directories, const Hashes& files) {
    std::vector<EntryFields> table;
    for (std::size_t i = 0; i < directories.size(); ++i)
        table.push_back({0, 0, directories[i], files[i]});
    return table;
}

// count entries of random hashes, drawn from few values when repeats is set.
std::vector<EntryFields> randomTable(std::size_t count, bool repeats) {
    std::mt19937 random(20260101);
    std::vector<EntryFields> table;
    for (std::size_t i = 0; i < count; ++i) {
        const NameHash dir = static_cast<NameHash>(random());
        const NameHash file = static_cast<NameHash>(random());
        table.push_back({0, 0, repeats ? dir % 7 : dir, repeats ? file % 3 * 0x7FFFFFFF : file});
    }
    return table;
}

TEST(DistinctHashes, PassesOverRangesFindWhatOneReadingHolds) {
    struct Case {
        const char* what;
        std::vector<EntryFields> table;
    };
    const Case cases[] = {
        {"an empty table", {}},
        {"random hashes, each kind", randomTable(2000, false)},
        {"random hashes of few values, more entries than the limit", randomTable(2000, true)},
        {"the ends of the hash values, and the ends of ranges of 256 from the least",
         tableOf({0xFFFFFFFF, 0, 0xFFFFFFFE, 0xFFFFFFFF, 255, 256, 257, 0, 511, 512},
                 {10, 10 + 255, 10 + 256, 10 + 512, 0xFFFFFFFF, 10 + 255, 10, 10 + 767, 10 + 768,
                  0xFFFFFF00})},
    };
    const check::DistinctHashLimits oneReading{1 << 20, std::uint64_t{1} << 32};
    const check::DistinctHashLimits tiny[] = {
        {4, 256},                       // many passes, each of 256 values
        {4, 1},                         // a pass per distinct hash
        {2, 4096},                      // ranges of 4096 values
    };
    for (const auto& c : cases) {
        const Hashes directories = sortedDistinct(c.table, &EntryFields::dirHash);
        const Hashes files = sortedDistinct(c.table, &EntryFields::nameHash);
        const Counted held = countDistinct(c.table, oneReading);
        EXPECT_TRUE(held.ok) << c.what;
        EXPECT_EQ(held.passes, 0) << c.what;
        EXPECT_EQ(held.directories, directories) << c.what;
        EXPECT_EQ(held.files, files) << c.what;
        for (const auto& limits : tiny) {
            const Counted passed = countDistinct(c.table, limits);
            EXPECT_TRUE(passed.ok) << c.what;
            EXPECT_EQ(passed.directories, directories) << c.what << ", " << limits.valuesPerPass;
            EXPECT_EQ(passed.files, files) << c.what << ", " << limits.valuesPerPass;
            // Several ranges: the passes skip the values no hash has.
            if (std::max(directories.size(), files.size()) > limits.heldHashes) {
                EXPECT_GE(passed.passes, 2) << c.what;
            }
        }
    }
}

TEST(DistinctHashes, ATableOfOneRepeatedPairNeedsNoPass) {
    // As the tester's table of 2^26 zeros: repeats never fill what is held.
    const Counted counted = countDistinct(std::vector<EntryFields>(100000), {4, 256});
    EXPECT_TRUE(counted.ok);
    EXPECT_EQ(counted.passes, 0);
    EXPECT_EQ(counted.directories, Hashes{0});
    EXPECT_EQ(counted.files, Hashes{0});
}

TEST(DistinctHashes, ATableThatCannotBeReadAgainEndsTheCount) {
    for (const int failingPass : {0, 3}) {
        const Counted counted = countDistinct(randomTable(1000, false), {4, 1 << 16}, failingPass);
        EXPECT_FALSE(counted.ok) << failingPass;
        EXPECT_EQ(counted.passes, failingPass + 1);
    }
}

}  // namespace
