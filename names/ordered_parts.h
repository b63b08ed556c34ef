// Lookups split into parts that run on several threads, each part's
// results appended in part order: the vector ends the same whatever the
// number of threads.
#pragma once

#include <cstddef>
#include <vector>

#include "parallel/ordered_work.h"

namespace names {

// Calls part(i, results) for every i below parts, results empty each time,
// on up to jobs threads, and appends what each gave to into in the order
// of i, calling told(i) on the calling thread once part i's results are
// appended. part must read only what no other part writes. When memory
// runs out on a thread, the parts run again on the calling thread, where a
// failure is what it would be without threads.
template <class Result, class Part, class Told>
void appendInOrder(std::size_t parts, unsigned jobs, std::vector<Result>& into, const Part& part,
                   const Told& told) {
    const std::size_t kept = into.size();
    if (jobs > 1 && parts > 1) {
        const std::size_t ahead = 2 * std::size_t{jobs};
        std::vector<std::vector<Result>> slots(ahead);
        const parallel::RunEnd end = parallel::runInOrder(
            parts, jobs, ahead,
            [&](std::size_t i) {
                std::vector<Result>& slot = slots[i % ahead];
                slot.clear();
                part(i, slot);
            },
            [&](std::size_t i) {
                const std::vector<Result>& slot = slots[i % ahead];
                into.insert(into.end(), slot.begin(), slot.end());
                told(i);
                return true;
            });
        if (end == parallel::RunEnd::Completed) return;
        into.resize(kept);
    }
    std::vector<Result> results;
    for (std::size_t i = 0; i < parts; ++i) {
        results.clear();
        part(i, results);
        into.insert(into.end(), results.begin(), results.end());
        told(i);
    }
}

}  // namespace names
