// Room for a table of an archive's size, asked for where running out of
// memory must be one clear error rather than an abort: the allocation's
// exception ends here, as a value.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <optional>
#include <vector>

namespace check {

// An empty vector with room for count elements, or nothing.
template <class T>
std::optional<std::vector<T>> reserved(std::size_t count) {
    std::vector<T> room;
    try {
        room.reserve(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    return room;
}

}  // namespace check
