#include "names/entry_feed.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "parallel/ordered_work.h"

namespace names {

namespace {

// Small entries that go to one piece at most: each is a source of its own
// for the harvest, and a piece of many keeps the threads' hand-overs few.
constexpr std::uint32_t kPieceEntries = 1024;
// Pieces in flight per thread: enough that a thread rarely waits for the
// calling thread to take what it prepared, few enough that the strings
// waiting to be taken take little memory.
constexpr std::size_t kAheadPerJob = 2;

// Entries [first, end) of the span, whole, or one piece of a large entry:
// its data from `from` on, kPieceBytes at most.
struct Piece {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::uint64_t from = 0;
    bool continued = false;  // a piece of the same entry comes before it
    bool continues = false;  // and one after it
};

std::vector<Piece> planPieces(std::span<const EntryData> entries) {
    std::vector<Piece> pieces;
    std::uint64_t pieceBytes = 0;
    bool open = false;  // whether the last piece may take more small entries
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const std::uint64_t size = entries[i].searched ? entries[i].size : 0;
        if (size > kPieceBytes) {
            for (std::uint64_t from = 0; from < size; from += kPieceBytes)
                pieces.push_back({i, i + 1, from, from != 0, size - from > kPieceBytes});
            open = false;
            continue;
        }
        if (open && pieceBytes + size <= kPieceBytes &&
            pieces.back().end - pieces.back().first < kPieceEntries) {
            pieces.back().end = i + 1;
            pieceBytes += size;
        } else {
            pieces.push_back({i, i + 1});
            pieceBytes = size;
            open = true;
        }
    }
    return pieces;
}

struct ReadFailure {
    std::uint32_t entry = 0;  // position in the span
    platform::SysError error;
};

// What a thread works with while it prepares a piece: as many as threads
// work at once, handed from piece to piece.
struct Scratch {
    // A piece's bytes, left as they are until read into: a page is backed
    // when it is first written, not filled with zeros ahead of the read.
    std::unique_ptr<std::byte[]> bytes = std::make_unique_for_overwrite<std::byte[]>(kPieceBytes);
    HarvestState harvest = startHarvest();
    bool harvestHandedOn = false;  // to be started again before it is used
    HarvestOutput harvested;
    SourceStrings counted;
};

// Things to work with that threads borrow and give back, the one given
// back last lent first: it is the likeliest to be in a cache, and its
// memory was touched already.
template <class Thing>
struct Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<Thing>> free;
};

template <class Thing>
std::unique_ptr<Thing> borrow(Pool<Thing>& pool) {
    {
        std::lock_guard lock(pool.mutex);
        if (!pool.free.empty()) {
            std::unique_ptr<Thing> thing = std::move(pool.free.back());
            pool.free.pop_back();
            return thing;
        }
    }
    return std::make_unique<Thing>();
}

// Room for every thing there can be is reserved: giving back allocates
// nothing, so it may run as a preparation unwinds.
template <class Thing>
void giveBack(Pool<Thing>& pool, std::unique_ptr<Thing> thing) {
    std::lock_guard lock(pool.mutex);
    pool.free.push_back(std::move(thing));
}

// A scratch borrowed for one preparation, given back however it ends.
struct ScratchLoan {
    Pool<Scratch>& pool;
    std::unique_ptr<Scratch> scratch;
    explicit ScratchLoan(Pool<Scratch>& from) : pool(from), scratch(borrow(from)) {}
    ~ScratchLoan() { giveBack(pool, std::move(scratch)); }
    ScratchLoan(const ScratchLoan&) = delete;
    ScratchLoan& operator=(const ScratchLoan&) = delete;
};

// What a piece gives the calling thread: the counted strings of its
// entries one after the other, the units they lie in, and where each
// entry's end. Borrowed by a preparation, given back once taken.
struct PieceStrings {
    PieceStrings() {
        // Room for what most pieces give, so that they are not copied as
        // they grow; what is not written to is not backed by memory.
        units.reserve(kPieceBytes);
        strings.reserve(kPieceBytes / 8);
    }
    std::u16string units;
    std::vector<CountedString> strings;
    std::vector<std::size_t> entryEnds;
    // Of the entries whose first bytes the piece holds: their types, by
    // entry from the piece's first, and the names their data give them.
    std::vector<const content::ContentType*> types;
    std::vector<SelfName> selfNames;
    std::uint64_t selfCandidatesTested = 0;
    std::optional<ReadFailure> failed;
    bool abandoned = false;  // the piece before it failed: nothing done
};

// Moves a source's counted strings to the end of the piece's.
void moveCounted(SourceStrings& counted, PieceStrings& piece) {
    const auto shift = static_cast<std::uint32_t>(piece.units.size());
    piece.units.append(counted.units);
    for (CountedString string : counted.strings) {
        string.offset += shift;
        piece.strings.push_back(string);
    }
    clearCounted(counted);
}

void countInto(Scratch& scratch, PieceStrings& piece) {
    countHarvested(scratch.counted, scratch.harvested,
                   [&](SourceStrings& counted) { moveCounted(counted, piece); });
    clearOutput(scratch.harvested);
}

// The harvest of a large entry going from one piece to the next, between
// threads. Piece p's state is at p modulo the ring's size: as at most
// `ahead` pieces are in flight, those handed on and not yet taken up are
// among ahead + 1 pieces in a row.
struct HandOver {
    enum class State { Empty, Ready, Abandoned };
    std::size_t piece = 0;
    State state = State::Empty;
    HarvestState harvest{};
};

struct HandOvers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HandOver> ring;
};

void handOn(HandOvers& handOvers, std::size_t piece, HandOver::State state,
            HarvestState* harvest) {
    {
        std::lock_guard lock(handOvers.mutex);
        HandOver& handOver = handOvers.ring[piece % handOvers.ring.size()];
        assert(handOver.state == HandOver::State::Empty);
        handOver.piece = piece;
        handOver.state = state;
        if (harvest) handOver.harvest = std::move(*harvest);
    }
    handOvers.changed.notify_all();
}

// Waits for the harvest the piece before hands on; false when it failed.
bool takeUp(HandOvers& handOvers, std::size_t piece, HarvestState& harvest) {
    std::unique_lock lock(handOvers.mutex);
    HandOver& handOver = handOvers.ring[piece % handOvers.ring.size()];
    handOvers.changed.wait(lock, [&] {
        return handOver.piece == piece && handOver.state != HandOver::State::Empty;
    });
    const bool ready = handOver.state == HandOver::State::Ready;
    if (ready) harvest = std::move(handOver.harvest);
    handOver.state = HandOver::State::Empty;
    return ready;
}

// Tells the next piece of a large entry that this one will hand nothing on
// when it ends without doing so (a read failed, memory ran out): whatever
// way the preparation ends, the next one does not wait for ever.
struct HandOnGuard {
    HandOvers& handOvers;
    std::size_t next;
    bool pending;
    ~HandOnGuard() {
        if (pending) handOn(handOvers, next, HandOver::State::Abandoned, nullptr);
    }
};

struct Feed {
    std::span<const EntryData> entries;
    std::span<const EntryHashes> hashes;  // of the whole table
    const EntryFeedOptions& options;
    std::vector<Piece> pieces;
    // What each piece in flight gave, by piece modulo `ahead`.
    std::vector<std::unique_ptr<PieceStrings>> results{};
    Pool<PieceStrings> resultPool{};
    HandOvers handOvers{};
    Pool<Scratch> scratches{};
};

void preparePiece(Feed& feed, std::size_t p) {
    const Piece& piece = feed.pieces[p];
    HandOnGuard guard{feed.handOvers, p + 1, piece.continues};
    std::unique_ptr<PieceStrings>& slot = feed.results[p % feed.results.size()];
    slot = borrow(feed.resultPool);
    PieceStrings& result = *slot;
    result.units.clear();
    result.strings.clear();
    result.entryEnds.clear();
    result.types.clear();
    result.selfNames.clear();
    result.selfCandidatesTested = 0;
    result.failed.reset();
    result.abandoned = false;
    ScratchLoan loan(feed.scratches);
    Scratch& scratch = *loan.scratch;
    for (std::uint32_t i = piece.first; i < piece.end; ++i) {
        const EntryData& entry = feed.entries[i];
        const std::size_t entryStrings = result.strings.size();
        result.types.push_back(entry.searched && entry.size == 0
                                   ? content::classify({}, 0)
                                   : nullptr);
        if (entry.searched && entry.size != 0) {
            const auto length = static_cast<std::size_t>(
                std::min<std::uint64_t>(kPieceBytes, entry.size - piece.from));
            const std::span<std::byte> into(scratch.bytes.get(), length);
            auto read = feed.options.read(entry.offset + piece.from, into);
            if (!read) {
                result.failed = ReadFailure{i, read.error()};
                return;
            }
            if (piece.continued) {
                if (!takeUp(feed.handOvers, p, scratch.harvest)) {
                    result.abandoned = true;
                    return;
                }
            } else if (scratch.harvestHandedOn) {
                scratch.harvest = startHarvest();
            }
            scratch.harvestHandedOn = false;
            const std::span<const std::byte> bytes(scratch.bytes.get(), read.value());
            if (!piece.continued)
                result.types.back() = content::classify(
                    {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                    entry.size);
            harvestBytes(scratch.harvest, bytes, scratch.harvested);
            countInto(scratch, result);
            if (piece.continues) {
                handOn(feed.handOvers, p + 1, HandOver::State::Ready, &scratch.harvest);
                scratch.harvestHandedOn = true;
                guard.pending = false;
            } else {
                finishSource(scratch.harvest, scratch.harvested);
                countInto(scratch, result);
            }
            // Counted a piece at a time, a string seen in two pieces is
            // handed over twice: the store counts it the same.
            moveCounted(scratch.counted, result);
            // An entry names itself near its start: its first piece is
            // searched for its name.
            if (!piece.continued)
                result.selfCandidatesTested += findSelfNames(
                    result.units, std::span(result.strings).subspan(entryStrings), entry.index,
                    feed.hashes[entry.index].nameHash, result.types.back(), result.selfNames);
        }
        result.entryEnds.push_back(result.strings.size());
    }
}

}  // namespace

vrk::Result<vrk::Ok, EntryFeedFailure> feedEntries(NameFinder& finder,
                                                   std::span<const EntryData> entries,
                                                   const EntryFeedOptions& options) {
    assert(finder.counted.strings.empty() && !finder.sourceDir);
    const unsigned jobs = std::max(options.jobs, 1u);
    Feed feed{entries, finder.entries, options, planPieces(entries)};
    const std::size_t ahead = kAheadPerJob * jobs;
    feed.results.resize(ahead);
    feed.resultPool.free.reserve(ahead);
    feed.scratches.free.reserve(jobs);
    feed.handOvers.ring.resize(ahead + 1);
    std::optional<EntryFeedFailure> failure;
    const parallel::RunEnd end = parallel::runInOrder(
        feed.pieces.size(), jobs, ahead, [&](std::size_t p) { preparePiece(feed, p); },
        [&](std::size_t p) {
            const Piece& piece = feed.pieces[p];
            std::unique_ptr<PieceStrings>& slot = feed.results[p % feed.results.size()];
            const PieceStrings& result = *slot;
            assert(!result.abandoned);
            std::size_t first = 0;
            for (std::uint32_t i = piece.first; i < piece.end; ++i) {
                const EntryData& entry = entries[i];
                if (result.failed && result.failed->entry == i) {
                    failure = EntryFeedFailure{EntryFeedFailure::Kind::ReadFailed, entry.index,
                                               result.failed->error};
                    return false;
                }
                const std::size_t last = result.entryEnds[i - piece.first];
                if (!piece.continued) finder.types[entry.index] = result.types[i - piece.first];
                finder.store.currentSource = entry.index + 1;
                keepCounted(finder.store, result.units,
                            std::span(result.strings).subspan(first, last - first),
                            finder.entries[entry.index].dirHash);
                first = last;
                if (!piece.continues && options.fed) options.fed(entry);
            }
            finder.selfNames.insert(finder.selfNames.end(), result.selfNames.begin(),
                                    result.selfNames.end());
            finder.selfCandidatesTested += result.selfCandidatesTested;
            finder.store.currentSource = 0;
            giveBack(feed.resultPool, std::move(slot));
            return true;
        });
    if (end == parallel::RunEnd::OutOfMemory)
        return EntryFeedFailure{EntryFeedFailure::Kind::OutOfMemory};
    if (failure) return *failure;
    return vrk::Ok{};
}

}  // namespace names
