// Steps whose memory grows with what a hostile archive claims to hold (its
// entries, the strings of its data): running out of memory there must be
// one clear error rather than an abort. The standard library's allocation
// failure ends here, as a value.
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace check {

// Runs step; false when it ran out of memory on the way.
template <class Step>
bool withinMemory(Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// An empty vector with room for count elements, or nothing.
template <class T>
std::optional<std::vector<T>> reserved(std::size_t count) {
    std::vector<T> room;
    if (!withinMemory([&] { room.reserve(count); })) return std::nullopt;
    return room;
}

}  // namespace check
