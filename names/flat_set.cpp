/*
 * Adds keys to a linear-probing table whose size must stay a power of two, since probing wraps
 * with a mask.
 */
#include "names/flat_set.h"

#include "names/backed_growth.h"

namespace names {

namespace {

// Expects a free slot and an absent key; it checks for neither.
void place(FlatSet& set, std::uint64_t key) {
    std::size_t i = slotOf(set, key);
    while (set.slots[i] != FlatSet::kEmpty) i = (i + 1) & (set.slots.size() - 1);
    set.slots[i] = key;
}

}  // namespace

bool insert(FlatSet& set, std::uint64_t key) {
    // This value marks free slots, so a flag holds it and count leaves it out.
    if (key == FlatSet::kEmpty) {
        const bool added = !set.holdsEmptyKey;
        set.holdsEmptyKey = true;
        return added;
    }
    if (contains(set, key)) return false;
    // At most half full, so that a miss ends after a probe or two.
    if (2 * (set.count + 1) > set.slots.size()) {
        std::vector<std::uint64_t> old = std::move(set.slots);
        // The ninth key grows 16 slots to 32; slots depend on the size, so kept keys are placed
        // anew.
        set.slots = backedTable(old.empty() ? 16 : 2 * old.size(), FlatSet::kEmpty);
        for (const std::uint64_t kept : old)
            if (kept != FlatSet::kEmpty) place(set, kept);
    }
    place(set, key);
    ++set.count;
    return true;
}

}  // namespace names
