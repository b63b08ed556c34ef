// A step whose memory grows with what a hostile archive claims to hold (its
// entries, the strings of its data): running out of memory there must be
// one error line, not an abort. The standard library's allocation failure
// ends here, as a value.
#pragma once

#include <new>
#include <stdexcept>

namespace vrkcli {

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

}  // namespace vrkcli
