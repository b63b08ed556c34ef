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

// Runs step; false when it ran out of memory on the way. The program's
// own handler, which would end the run at the first failed allocation, is
// suspended meanwhile: here the caller reports the failure in its words.
template <class Step>
bool withinMemory(Step&& step) {
    const std::new_handler programHandler = std::set_new_handler(nullptr);
    bool completed = true;
    try {
        step();
    } catch (const std::bad_alloc&) {
        completed = false;
    } catch (const std::length_error&) {
        completed = false;
    }
    std::set_new_handler(programHandler);
    return completed;
}

// An empty vector with room for count elements, or nothing.
template <class T>
std::optional<std::vector<T>> reserved(std::size_t count) {
    std::vector<T> room;
    if (!withinMemory([&] { room.reserve(count); })) return std::nullopt;
    return room;
}

}  // namespace check
