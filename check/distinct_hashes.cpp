/*
 * Collects the distinct hashes of one kind in a vector that drops repeats before it grows. When
 * they fill more than half of a vector already at its limit, it is freed and bitmap passes over
 * ranges of values take its place. The least hash is tracked throughout, because the first pass
 * starts from it.
 */
#include "check/distinct_hashes.h"

#include <algorithm>

namespace check {

namespace {

constexpr std::uint64_t kHashValues = std::uint64_t{1} << 32;
constexpr std::size_t kFirstHeld = 1024;

void hold(HashesSeen& seen, vrk::NameHash hash, std::size_t limit) {
    seen.least = std::min(seen.least, hash);
    if (seen.tooMany) return;
    if (seen.held.size() == seen.held.capacity() && !seen.held.empty()) {
        // Full: the repeats go first, and only then does it grow, so that
        // a table of few distinct hashes holds few whatever its size.
        vrk::sortDistinct(seen.held);
        // Left at most half full, the vector takes at least half its capacity in pushes before the
        // next sort.
        if (seen.held.size() > seen.held.capacity() / 2) {
            if (seen.held.capacity() >= limit) {
                seen.tooMany = true;
                std::vector<vrk::NameHash>().swap(seen.held);
                return;
            }
            seen.held.reserve(std::min(limit, std::max(kFirstHeld, 2 * seen.held.capacity())));
        }
    }
    seen.held.push_back(hash);
}

}  // namespace

void addEntryHashes(TableHashes& hashes, const vrk::EntryFields& entry) {
    hold(hashes.directories, entry.dirHash, hashes.limits.heldHashes);
    hold(hashes.files, entry.nameHash, hashes.limits.heldHashes);
}

RangeMarks rangeMarksFor(const HashesSeen& seen) {
    RangeMarks marks;
    marks.active = seen.tooMany;
    marks.first = seen.least;
    return marks;
}

void startPass(RangeMarks& marks, std::uint64_t valuesPerPass) {
    if (!marks.active) return;
    // The sum is 64 bits wide, so the end can be 2^32 and 0xFFFFFFFF still gets a bit.
    marks.end = std::min(kHashValues, marks.first + std::max<std::uint64_t>(valuesPerPass, 1));
    marks.bits.assign((marks.end - marks.first + 63) / 64, 0);
    marks.seenPast = false;
}

void finishPass(RangeMarks& marks) {
    marks.active = marks.active && marks.seenPast;
    marks.first = marks.leastPast;
}

}  // namespace check
