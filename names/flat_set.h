// A set of 64-bit keys in one array, open addressing with linear probing:
// the lookups of candidate hashes are the inner loop of the name search,
// and std::unordered_set spends a node and a pointer chase on each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace names {

struct FlatSet {
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    std::vector<std::uint64_t> slots;
    std::size_t count = 0;
    bool holdsEmptyKey = false;  // kEmpty itself, kept outside the slots
};

inline std::size_t slotOf(const FlatSet& set, std::uint64_t key) {
    // Fibonacci hashing; the top bits are the best mixed.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & (set.slots.size() - 1);
}

inline bool contains(const FlatSet& set, std::uint64_t key) {
    if (key == FlatSet::kEmpty) return set.holdsEmptyKey;
    if (set.slots.empty()) return false;
    for (std::size_t i = slotOf(set, key);; i = (i + 1) & (set.slots.size() - 1)) {
        if (set.slots[i] == key) return true;
        if (set.slots[i] == FlatSet::kEmpty) return false;
    }
}

// Adds key; false when it was there already.
bool insert(FlatSet& set, std::uint64_t key);

}  // namespace names
