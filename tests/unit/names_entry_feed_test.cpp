// The entries' data read and harvested on several threads: the store ends
// as feeding each entry in pieces on one thread leaves it, for any number
// of threads; a read that fails stops the feed at its entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "names/entry_feed.h"
#include "names/name_finder.h"
#include "tests/fixtures/archive_bytes.h"
#include "tests/fixtures/token_soup.h"

namespace {

using names::EntryData;
using names::kPieceBytes;

// An archive's data area in memory and where its entries lie in it.
struct Archive {
    std::string bytes;
    std::vector<EntryData> entries;
    std::vector<names::EntryHashes> hashes;
};

void add(Archive& archive, const std::string& data, std::uint32_t dir) {
    const auto index = static_cast<std::uint32_t>(archive.entries.size());
    archive.entries.push_back({index, archive.bytes.size(), data.size(), true});
    archive.bytes += data;
    archive.hashes.push_back({dir, 0x100 + index});
}

// bytes of tokens that repeat, with some of their own every 256 KiB: the
// data of a large entry, whose strings the store keeps few of.
std::string largeData(std::size_t bytes, std::uint32_t seed) {
    const std::string repeated = fixtures::tokenSoup(30000, seed);
    std::string data;
    for (std::uint32_t part = 0; data.size() < bytes; ++part)
        data += part % 8 == 0 ? fixtures::tokenSoup(20000, seed * 100 + part) : repeated;
    data.resize(bytes);
    return data;
}

// Entries small and large, alike in their strings but not the same: two
// larger than a piece, whose strings run across the pieces' bounds in
// bytes and in UTF-16LE, and small ones that go several to a piece; one
// whose data run past the end and one of no data.
Archive mixedArchive() {
    Archive archive;
    const std::string crossing = "\"" + std::string(200, 'q') + "/far/across.png\"";
    const std::string crossingUtf16 = std::string(2, '\0') +
                                      fixtures::utf16le(u"wide/across/the/bound.dds") +
                                      std::string(2, '\0');
    for (std::uint32_t i = 0; i < 40; ++i)
        add(archive, fixtures::tokenSoup(1000 + 2000 * (i % 7), i), 0x10 + i % 3);
    std::string large = largeData(kPieceBytes - crossing.size() / 2, 100);
    large += crossing + largeData(kPieceBytes - 9, 101);
    large += crossingUtf16 + largeData(kPieceBytes / 2, 102);
    add(archive, large, 0x20);
    add(archive, "", 0x21);
    for (std::uint32_t i = 0; i < 30; ++i)
        add(archive, fixtures::tokenSoup(5000, 200 + i), 0x30 + i % 4);
    add(archive, largeData(2 * kPieceBytes + 17, 300), 0x40);
    add(archive, fixtures::tokenSoup(1000, 301), 0x41);
    archive.entries.back().searched = false;  // as if it ran past the end
    add(archive, largeData(kPieceBytes, 302), 0x42);  // exactly one piece
    return archive;
}

// What the store holds, string by string, and what it left out.
using StoreView = std::tuple<std::vector<std::tuple<std::u16string, std::uint32_t, std::uint32_t,
                                                    bool, vrk::NameHash>>,
                             std::uint64_t, bool, std::size_t>;

StoreView viewOf(const names::NameFinder& finder) {
    const names::StringStore& store = finder.store;
    StoreView view;
    for (const names::KeptString& kept : store.strings)
        std::get<0>(view).emplace_back(names::textOf(store, kept), kept.occurrences,
                                       kept.entryOrder, kept.hasLastSource, kept.lastSource);
    std::get<1>(view) = store.stringsNotKept;
    std::get<2>(view) = store.capReached;
    std::get<3>(view) = store.sources.count;
    return view;
}

names::NameFinder startFinder(const Archive& archive, std::size_t capBytes) {
    names::FinderOptions options;
    options.candidateCapBytes = capBytes;
    return names::startFinding(archive.hashes, {}, options);
}

// As one thread feeds an entry's data: in pieces of kPieceBytes.
names::NameFinder fedInPieces(const Archive& archive, std::size_t capBytes) {
    names::NameFinder finder = startFinder(archive, capBytes);
    for (const EntryData& entry : archive.entries) {
        names::beginEntry(finder, entry.index);
        if (entry.searched) {
            for (std::uint64_t at = 0; at < entry.size; at += kPieceBytes) {
                const auto length = std::min<std::uint64_t>(kPieceBytes, entry.size - at);
                names::feedData(finder, std::as_bytes(std::span(
                                            archive.bytes.data() + entry.offset + at, length)));
            }
        }
        names::endSource(finder);
    }
    return finder;
}

names::ReadArchive readFrom(const Archive& archive) {
    return [&archive](std::uint64_t offset, std::span<std::byte> into)
               -> vrk::Result<std::size_t, platform::SysError> {
        const std::size_t length =
            std::min<std::size_t>(into.size(), archive.bytes.size() - offset);
        std::memcpy(into.data(), archive.bytes.data() + offset, length);
        return length;
    };
}

TEST(NamesJobs, TheStoreIsAsOneThreadFeedingPiecesLeavesIt) {
    const Archive archive = mixedArchive();
    for (const std::size_t capBytes : {std::size_t{64} << 20, std::size_t{1} << 20}) {
        const StoreView expected = viewOf(fedInPieces(archive, capBytes));
        // The cases reach what they say they do.
        EXPECT_EQ(std::get<2>(expected), capBytes < archive.bytes.size());
        for (const unsigned jobs : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE("cap " + std::to_string(capBytes) + ", jobs " + std::to_string(jobs));
            names::NameFinder finder = startFinder(archive, capBytes);
            std::vector<std::uint32_t> fed;
            names::EntryFeedOptions options;
            options.jobs = jobs;
            options.read = readFrom(archive);
            options.fed = [&](const EntryData& entry) { fed.push_back(entry.index); };
            // Two calls, as vrk names makes one per block of the table.
            const auto half = std::span(archive.entries).first(archive.entries.size() / 2);
            const auto rest = std::span(archive.entries).subspan(half.size());
            ASSERT_TRUE(names::feedEntries(finder, half, options));
            ASSERT_TRUE(names::feedEntries(finder, rest, options));
            EXPECT_TRUE(viewOf(finder) == expected);
            ASSERT_EQ(fed.size(), archive.entries.size());
            for (std::uint32_t i = 0; i < fed.size(); ++i) EXPECT_EQ(fed[i], i);
        }
    }
}

// A failed read ends the feed with the entry it was for, the entries
// before it fed; in a large entry's second piece as well, whose later
// pieces then have nothing handed on to them and must not wait for it.
TEST(NamesJobs, AFailedReadStopsAtItsEntry) {
    const Archive archive = mixedArchive();
    const std::uint32_t large = 40;  // the first entry of several pieces
    ASSERT_GT(archive.entries[large].size, 2 * kPieceBytes);
    struct Case {
        std::uint32_t entry;
        std::uint64_t at;  // the offset in its data that cannot be read
    };
    const Case cases[] = {{0, 0}, {7, 100}, {large, kPieceBytes + 1}, {large + 3, 0}};
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE("entry " + std::to_string(c.entry) + ", jobs " + std::to_string(jobs));
            names::NameFinder finder = startFinder(archive, std::size_t{64} << 20);
            std::vector<std::uint32_t> fed;
            names::EntryFeedOptions options;
            options.jobs = jobs;
            const std::uint64_t bad = archive.entries[c.entry].offset + c.at;
            options.read = [&](std::uint64_t offset, std::span<std::byte> into)
                -> vrk::Result<std::size_t, platform::SysError> {
                if (offset <= bad && bad < offset + into.size()) return platform::SysError{5};
                return readFrom(archive)(offset, into);
            };
            options.fed = [&](const EntryData& entry) { fed.push_back(entry.index); };
            const auto result = names::feedEntries(finder, archive.entries, options);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, names::EntryFeedFailure::Kind::ReadFailed);
            EXPECT_EQ(result.error().entry, c.entry);
            EXPECT_EQ(result.error().error.code, 5);
            EXPECT_EQ(fed.size(), c.entry);
        }
    }
}

}  // namespace
