// Many items worked on by several threads, their results taken in item
// order by the calling thread: what a run writes (bytes, files, messages
// and their order) is then the same whatever the number of threads.
//
//   std::vector<Slot> slots(ahead);
//   runInOrder(count, jobs, ahead,
//              [&](std::size_t i) { prepare item i into slots[i % ahead]; },
//              [&](std::size_t i) { use slots[i % ahead]; return keepGoing; });
//
// At most `ahead` items are prepared and not yet taken, so a ring of that
// many slots holds every result in flight, and memory stays bounded.
#pragma once

#include <cstddef>
#include <functional>

namespace parallel {

// The processors this machine offers, at least 1: the default number of
// jobs.
unsigned processorCount();

enum class RunEnd {
    Completed,    // every item was prepared and taken
    Stopped,      // take returned false
    OutOfMemory,  // a preparation or a take ran out of memory
};

// Calls prepare(i) for every i below count, on up to `jobs` threads of its
// own, and take(i) on the calling thread for i = 0, 1, 2, ... in order, each
// once prepare(i) has returned. With jobs 1, or a single item, no thread is
// started: prepare(i) and take(i) alternate on the calling thread. prepare
// runs concurrently for different items and must touch only what belongs
// to its item; take may use anything. When take returns false, no later
// item is taken and the workers stop after the items they are preparing;
// the same when either runs out of memory (std::bad_alloc), which ends the
// run as a value.
RunEnd runInOrder(std::size_t count, unsigned jobs, std::size_t ahead,
                  const std::function<void(std::size_t)>& prepare,
                  const std::function<bool(std::size_t)>& take);

}  // namespace parallel
