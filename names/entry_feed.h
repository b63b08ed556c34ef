// Reading the entries' data into the search on several threads. Worker
// threads read each entry's data and harvest and count its strings, a
// piece of at most kPieceBytes at a time; the calling thread hands them to
// the store in table order. The store, and so everything the search finds,
// is then the same for any number of threads: the same as beginEntry,
// feedData with pieces of kPieceBytes, and endSource give for each entry.
//
// Small entries go several to a piece. A large entry is read piece by
// piece, each piece taking the harvest on from where the piece before it
// left it (a string may run across the two), so the pieces of one entry
// are harvested one after the other, on whatever threads. At most a few
// pieces per thread are in flight: memory does not grow with the entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "format/result.h"
#include "names/name_finder.h"
#include "platform/platform.h"

namespace names {

inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Where an entry's data lie in the archive.
struct EntryData {
    std::uint32_t index = 0;  // in the table, as beginEntry counts
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool searched = true;  // false: its data are not read (they run past the end)
};

// Reads the archive's bytes from offset into `into`: all of them, or fewer
// at the end of the archive only. Called on several threads at once.
using ReadArchive = std::function<vrk::Result<std::size_t, platform::SysError>(
    std::uint64_t offset, std::span<std::byte> into)>;

struct EntryFeedOptions {
    unsigned jobs = 1;  // threads that read and harvest; 1: the calling thread alone
    ReadArchive read;
    // Told on the calling thread, in table order, as soon as an entry's
    // strings are in the store (or, not searched, as its turn comes).
    std::function<void(const EntryData&)> fed{};
};

struct EntryFeedFailure {
    enum class Kind { ReadFailed, OutOfMemory };
    Kind kind = Kind::ReadFailed;
    std::uint32_t entry = 0;    // ReadFailed: the index of the entry being read
    platform::SysError error{};  // ReadFailed
};

// Feeds the data of entries, in their order, as sources of their own. The
// finder must be between sources (after startFinding or endSource). On a
// failure the entries before the one that failed have been fed; the
// search should not go on.
vrk::Result<vrk::Ok, EntryFeedFailure> feedEntries(NameFinder& finder,
                                                   std::span<const EntryData> entries,
                                                   const EntryFeedOptions& options);

}  // namespace names
