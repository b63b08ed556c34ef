#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "names/backed_growth.h"
#include "names/source_strings.h"
#include "names/string_store.h"

namespace {

using names::StringStore;

// prefix, one letter, then `fill` repeated `count` times: many distinct
// strings of many lengths.
std::u16string word(std::u16string_view prefix, std::size_t letter, char16_t fill,
                    std::size_t count) {
    std::u16string text(prefix);
    text.push_back(static_cast<char16_t>(u'a' + letter));
    text.append(count, fill);
    return text;
}

// One string of a source, and the source it is read in (none: a scan file).
struct Occurrence {
    std::u16string text;
    std::optional<vrk::NameHash> dir;
};

StringStore keptOneByOne(const std::vector<Occurrence>& occurrences, std::size_t capBytes) {
    StringStore store = names::emptyStore(capBytes);
    for (const Occurrence& occurrence : occurrences)
        names::keepString(store, occurrence.text, occurrence.dir);
    return store;
}

// As the finder keeps them: counted per source (a run of occurrences of
// one directory), handed over when the source ends or the table is full.
StringStore keptCounted(const std::vector<Occurrence>& occurrences, std::size_t capBytes,
                        std::size_t maxCounted) {
    StringStore store = names::emptyStore(capBytes);
    names::SourceStrings counted;
    std::optional<vrk::NameHash> dir;
    auto handOver = [&] {
        names::keepCounted(store, counted.units, counted.strings, dir);
        names::clearCounted(counted);
    };
    for (const Occurrence& occurrence : occurrences) {
        if (occurrence.dir != dir) handOver();
        dir = occurrence.dir;
        names::countString(counted, occurrence.text);
        if (counted.strings.size() >= maxCounted) handOver();
    }
    handOver();
    return store;
}

void expectSameStore(const StringStore& a, const StringStore& b) {
    ASSERT_EQ(a.strings.size(), b.strings.size());
    for (std::size_t i = 0; i < a.strings.size(); ++i) {
        EXPECT_EQ(names::textOf(a, a.strings[i]), names::textOf(b, b.strings[i])) << i;
        EXPECT_EQ(a.strings[i].occurrences, b.strings[i].occurrences) << i;
        EXPECT_EQ(a.strings[i].hasLastSource, b.strings[i].hasLastSource) << i;
        EXPECT_EQ(a.strings[i].lastSource, b.strings[i].lastSource) << i;
    }
    EXPECT_EQ(a.sources.count, b.sources.count);
    for (const std::uint64_t key : a.sources.slots)
        if (key != names::FlatSet::kEmpty) {
            EXPECT_TRUE(names::contains(b.sources, key)) << key;
        }
    EXPECT_EQ(a.capReached, b.capReached);
    EXPECT_EQ(names::storeBytes(a), names::storeBytes(b));
}

// Many distinct strings, each seen several times over several sources,
// some in scan files: enough to grow every table of the store.
std::vector<Occurrence> manySources(std::size_t sources, std::size_t perSource) {
    std::vector<Occurrence> occurrences;
    for (std::size_t source = 0; source < sources; ++source) {
        const std::optional<vrk::NameHash> dir =
            source % 5 == 4 ? std::nullopt : std::optional<vrk::NameHash>(0x1000 + source % 7);
        for (std::size_t i = 0; i < perSource; ++i) {
            const std::size_t index = (source * 37 + i * i) % (sources * perSource / 3 + 1);
            occurrences.push_back({word(u"word", index % 26, u'x', index / 26 % 50), dir});
        }
    }
    return occurrences;
}

// Counting a source's strings first leaves the store exactly as keeping
// every occurrence in order does: the same strings in the same order, the
// same counts and sources, and the cap reached at the same point.
TEST(StringStore, CountedPerSourceIsKeptAsOneByOne) {
    const std::vector<Occurrence> repeats = {
        {u"tux.png", 1}, {u"tux.png", 1}, {u"menu.xml", 1}, {u"tux.png", 2},
        {u"menu.xml", std::nullopt}, {u"tux.png", 1}, {u"menu.xml", 1}, {u"new.ogg", 2},
        {u"tux.png", 2}, {u"new.ogg", 2}};
    const std::vector<Occurrence> many = manySources(60, 400);
    struct Case {
        const char* what;
        const std::vector<Occurrence>* occurrences;
        std::size_t capBytes;
        std::size_t maxCounted;  // the table handed over when it holds this many
    };
    const Case cases[] = {
        {"repeats", &repeats, std::size_t{64} << 20, names::kMaxSourceStrings},
        {"repeats, table of one", &repeats, std::size_t{64} << 20, 1},
        {"repeats, cap at once", &repeats, 1, names::kMaxSourceStrings},
        {"many", &many, std::size_t{64} << 20, names::kMaxSourceStrings},
        {"many, small table", &many, std::size_t{64} << 20, 7},
        {"many, cap reached on the way", &many, 200'000, names::kMaxSourceStrings},
        {"many, cap reached, small table", &many, 200'000, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StringStore one = keptOneByOne(*c.occurrences, c.capBytes);
        expectSameStore(one, keptCounted(*c.occurrences, c.capBytes, c.maxCounted));
    }
    // The cases reach what they say they do.
    EXPECT_TRUE(keptOneByOne(many, 200'000).capReached);
    EXPECT_FALSE(keptOneByOne(many, std::size_t{64} << 20).capReached);
    EXPECT_GT(keptOneByOne(many, std::size_t{64} << 20).slots.size(), 1024u);
}

TEST(SourceStrings, CountsInTheOrderFirstSeenAndStartsOverWhenCleared) {
    names::SourceStrings counted;
    // Enough to grow the table past eight times what the second round
    // holds, so that clearing takes the path of the slots in use.
    for (int round = 0; round < 3; ++round) {
        const std::size_t distinct = round == 0 ? 5000 : 3;
        for (std::size_t repeat = 0; repeat < 2; ++repeat)
            for (std::size_t i = 0; i < distinct; ++i)
                names::countString(counted, word(u"s", i % 26, u'z', i / 26));
        ASSERT_EQ(counted.strings.size(), distinct) << round;
        for (std::size_t i = 0; i < distinct; ++i) {
            const names::CountedString& string = counted.strings[i];
            EXPECT_EQ(std::u16string_view(counted.units).substr(string.offset, string.length),
                      word(u"s", i % 26, u'z', i / 26));
            EXPECT_EQ(string.occurrences, 2u);
        }
        names::clearCounted(counted);
        EXPECT_TRUE(counted.strings.empty());
        for (const std::uint32_t slot : counted.slots) EXPECT_EQ(slot, 0u);
    }
}

// Grown in backed steps, an array has the capacity push_back and append
// give it, step by step, on both sides of the size from which blocks are
// backed, and keeps its elements.
TEST(BackedGrowth, GrowsAsPushBackAndAppendDo) {
    std::vector<std::uint64_t> pushed, backed;
    std::u16string appended, backedText;
    const std::u16string piece = u"0123456789abcdefghij";
    for (std::uint64_t i = 0; i < 3 * names::kBackedBytes / sizeof(std::uint64_t); ++i) {
        pushed.push_back(i);
        names::reserveBacked(backed, 1);
        backed.push_back(i);
        ASSERT_EQ(pushed.capacity(), backed.capacity()) << i;
    }
    EXPECT_EQ(pushed, backed);
    for (std::size_t i = 0; i < 3 * names::kBackedBytes / (2 * piece.size()); ++i) {
        const std::u16string_view part = std::u16string_view(piece).substr(0, 1 + i % piece.size());
        appended.append(part);
        names::reserveBacked(backedText, part.size());
        backedText.append(part);
        ASSERT_EQ(appended.capacity(), backedText.capacity()) << i;
    }
    EXPECT_EQ(appended, backedText);
    const auto table = names::backedTable<std::uint32_t>(names::kBackedBytes, 7);
    EXPECT_EQ(table, std::vector<std::uint32_t>(names::kBackedBytes, 7));
}

}  // namespace
