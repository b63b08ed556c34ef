// Growth of the search's large arrays with their new storage backed by the
// system in one call (platform::backMemory) before it is filled: filled
// page by page, the store's tables took one fault per page, and on the
// virtual machine the search was measured on a fault cost 10-15 us, as
// much time as the rest of keeping the strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace names {

// Blocks from this size on are backed at once; smaller ones mostly come
// from memory the allocator holds already.
inline constexpr std::size_t kBackedBytes = std::size_t{256} << 10;

// Room for `more` elements after the last: the capacity that push_back and
// append would grow to (twice the old one, or what is needed if more).
template <class Array>
void reserveBacked(Array& array, std::size_t more) {
    const std::size_t needed = array.size() + more;
    if (needed <= array.capacity()) return;
    const std::size_t capacity = std::max(needed, 2 * array.capacity());
    const std::size_t bytes = capacity * sizeof(typename Array::value_type);
    if (bytes < kBackedBytes) {
        array.reserve(capacity);
        return;
    }
    Array grown;
    grown.reserve(capacity);
    platform::backMemory(grown.data(), bytes);
    grown.insert(grown.end(), array.begin(), array.end());
    array.swap(grown);
}

// The room a vector has reserved, backed at once when it is large.
template <class T>
void backMemory(std::vector<T>& array) {
    const std::size_t bytes = array.capacity() * sizeof(T);
    if (bytes >= kBackedBytes) platform::backMemory(array.data(), bytes);
}

// A table of `size` elements equal to value, in storage backed at once.
template <class T>
std::vector<T> backedTable(std::size_t size, T value) {
    std::vector<T> table;
    table.reserve(size);
    if (size * sizeof(T) >= kBackedBytes) platform::backMemory(table.data(), size * sizeof(T));
    table.resize(size, value);
    return table;
}

}  // namespace names
