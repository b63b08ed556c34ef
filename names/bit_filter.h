// A bit per value of a hash of a 32-bit key, a power of two bits, at least
// 64 and about eight per key: most lookups of the search miss, and the
// filter answers them without a search.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace names {

// The bits of a filter for keys keys.
inline std::size_t filterBitsFor(std::size_t keys) {
    return std::max<std::size_t>(64, std::bit_ceil(8 * keys));
}

// The shift that takes a key's 64-bit hash to a bit of a filter of bits.
inline unsigned filterShiftFor(std::size_t bits) {
    return 64 - static_cast<unsigned>(std::countr_zero(bits));
}

inline std::uint64_t filterBit(std::uint32_t key, unsigned shift) {
    return (std::uint64_t{key} * 0x9E3779B97F4A7C15u) >> shift;
}

// Filters whose words lie in a shared array begin at a word of it.
inline void setFilterBit(std::uint64_t* words, std::uint32_t key, unsigned shift) {
    const std::uint64_t bit = filterBit(key, shift);
    words[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

inline bool filterBitSet(const std::uint64_t* words, std::uint32_t key, unsigned shift) {
    const std::uint64_t bit = filterBit(key, shift);
    return (words[bit / 64] >> (bit % 64) & 1) != 0;
}

struct BitFilter {
    std::vector<std::uint64_t> words;
    unsigned shift = 0;
};

inline BitFilter bitFilterFor(std::size_t keys) {
    const std::size_t bits = filterBitsFor(keys);
    return {std::vector<std::uint64_t>(bits / 64, 0), filterShiftFor(bits)};
}

inline void add(BitFilter& filter, std::uint32_t key) {
    setFilterBit(filter.words.data(), key, filter.shift);
}

inline bool mayHold(const BitFilter& filter, std::uint32_t key) {
    return filterBitSet(filter.words.data(), key, filter.shift);
}

}  // namespace names
