// The distinct directory and file-name hashes of a table, found in memory
// bounded whatever the table holds: gathered as the table is first read
// while they fit, past that found again by passes over the table, each pass
// marking one range of hash values in a bitmap and the next range starting
// at the least value past it, so that no pass covers only values no entry
// has. Pure: the caller reads the table.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/vrk_format.h"

namespace check {

// At most 32 MiB of each kind by default: a table of up to 2^23 entries,
// or of more with few distinct hashes, is read once; one of 2^26 entries of
// distinct random hashes takes 16 passes more.
struct DistinctHashLimits {
    // Hashes of each kind held from the first reading; more distinct ones
    // than half of this are found by passes.
    std::size_t heldHashes = std::size_t{1} << 23;
    // Hash values of each kind one pass covers, a bit each.
    std::uint64_t valuesPerPass = std::uint64_t{1} << 28;
};

// The hashes of one kind seen on the first reading.
struct HashesSeen {
    std::vector<vrk::NameHash> held;  // sorted and without repeats whenever it fills
    bool tooMany = false;             // held is given up: passes find them
    vrk::NameHash least = 0xFFFFFFFF;
};

struct TableHashes {
    DistinctHashLimits limits;
    HashesSeen directories;
    HashesSeen files;
};

// Adds an entry's hashes, on the first reading of the table.
void addEntryHashes(TableHashes& hashes, const vrk::EntryFields& entry);

// One kind's range of hash values on a pass: a bit per value from first.
struct RangeMarks {
    bool active = false;  // false once every value of the kind was visited
    std::uint32_t first = 0;
    std::uint64_t end = 0;  // one past the range's last value
    std::vector<std::uint64_t> bits;
    bool seenPast = false;  // whether a value past end came by, and the least such
    std::uint32_t leastPast = 0;
};

// The marks for the passes over a kind whose hashes were too many to hold.
RangeMarks rangeMarksFor(const HashesSeen& seen);
// Clears the marks for a pass over the range from first.
void startPass(RangeMarks& marks, std::uint64_t valuesPerPass);
// The range after this pass's: from the least value seen past it, if any.
void finishPass(RangeMarks& marks);

inline void mark(RangeMarks& marks, vrk::NameHash hash) {
    if (!marks.active || hash < marks.first) return;
    if (hash < marks.end) {
        const std::uint64_t bit = hash - marks.first;
        marks.bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    } else if (!marks.seenPast || hash < marks.leastPast) {
        marks.seenPast = true;
        marks.leastPast = hash;
    }
}

template <class Visit>
void forEachMarked(const RangeMarks& marks, Visit& visit) {
    if (!marks.active) return;
    for (std::size_t word = 0; word < marks.bits.size(); ++word)
        for (std::uint64_t bits = marks.bits[word]; bits != 0; bits &= bits - 1)
            visit(static_cast<vrk::NameHash>(marks.first + word * 64 +
                                             static_cast<unsigned>(std::countr_zero(bits))));
}

// The hashes held, when they were not too many.
template <class Visit>
void visitHeld(HashesSeen& seen, Visit& visit) {
    if (seen.tooMany) return;
    vrk::sortDistinct(seen.held);
    for (const vrk::NameHash hash : seen.held) visit(hash);
}

// Calls visitDirectory(hash) once for each distinct directory hash and
// visitFile(hash) once for each distinct file-name hash the table holds,
// each kind in increasing order. readTable(onEntry) must call
// onEntry(fields) for every entry of the table again, and return whether it
// could; false when it could not.
template <class ReadTable, class VisitDirectory, class VisitFile>
bool forEachDistinct(TableHashes& hashes, ReadTable readTable, VisitDirectory visitDirectory,
                     VisitFile visitFile) {
    visitHeld(hashes.directories, visitDirectory);
    visitHeld(hashes.files, visitFile);
    RangeMarks directories = rangeMarksFor(hashes.directories);
    RangeMarks files = rangeMarksFor(hashes.files);
    while (directories.active || files.active) {
        startPass(directories, hashes.limits.valuesPerPass);
        startPass(files, hashes.limits.valuesPerPass);
        if (!readTable([&](const vrk::EntryFields& entry) {
                mark(directories, entry.dirHash);
                mark(files, entry.nameHash);
            }))
            return false;
        forEachMarked(directories, visitDirectory);
        forEachMarked(files, visitFile);
        finishPass(directories);
        finishPass(files);
    }
    return true;
}

}  // namespace check
