// Work shared out over threads and taken in order: every item is prepared
// once and taken once, in order, after its preparation; no more than the
// allowed number are in flight; a stop ends the run at that item.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "parallel/ordered_work.h"

namespace {

using parallel::RunEnd;

struct Case {
    std::size_t count;
    unsigned jobs;
    std::size_t ahead;
    std::size_t stopAt;  // take returns false for this item; count: never
};

TEST(OrderedWork, TakesEveryItemInOrderAfterItsPreparation) {
    const Case cases[] = {
        {0, 4, 8, 0},       {1, 4, 8, 1},      {100, 1, 8, 100}, {100, 2, 1, 100},
        {1000, 4, 3, 1000}, {1000, 8, 64, 1000}, {1000, 4, 16, 10}, {1000, 1, 16, 10},
        {1000, 4, 16, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> slots(c.ahead);
        std::vector<int> preparedTimes(c.count, 0);
        std::vector<std::size_t> taken;
        std::atomic<std::size_t> inFlight{0}, mostInFlight{0};
        const RunEnd end = parallel::runInOrder(
            c.count, c.jobs, c.ahead,
            [&](std::size_t i) {
                const std::size_t now = ++inFlight;
                std::size_t most = mostInFlight.load();
                while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
                }
                ++preparedTimes[i];
                slots[i % c.ahead] = i * 2654435761u;
            },
            [&](std::size_t i) {
                EXPECT_EQ(slots[i % c.ahead], i * 2654435761u) << i;
                --inFlight;
                taken.push_back(i);
                return i != c.stopAt;
            });
        const std::size_t expectedTaken = std::min(c.count, c.stopAt + 1);
        EXPECT_EQ(end, c.stopAt < c.count ? RunEnd::Stopped : RunEnd::Completed);
        ASSERT_EQ(taken.size(), expectedTaken) << c.count << " " << c.jobs;
        for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
        for (std::size_t i = 0; i < expectedTaken; ++i) EXPECT_EQ(preparedTimes[i], 1) << i;
        // Past a stop, only what was already under way may have been prepared.
        for (std::size_t i = expectedTaken + c.ahead; i < c.count; ++i)
            EXPECT_EQ(preparedTimes[i], 0) << i;
        EXPECT_LE(mostInFlight.load(), c.ahead);
    }
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VRK_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VRK_SANITIZED_ALLOCATOR 1
#endif

#ifndef VRK_SANITIZED_ALLOCATOR
// A preparation or a take that cannot get memory ends the run with a
// value, not a terminated program, once the workers are stopped. (The
// sanitizers' allocators stop at such an allocation.)
char* volatile allocated = nullptr;

void allocateTooMuch() {
    // Kept where the compiler cannot see it unused and leave the
    // allocation out.
    std::vector<char> tooMuch(std::size_t{1} << 62);  // beyond any address space: refused at once
    allocated = tooMuch.data();
}

TEST(OrderedWork, RunningOutOfMemoryIsAValue) {
    for (const bool inTake : {false, true}) {
        for (const unsigned jobs : {1u, 4u}) {
            std::size_t taken = 0;
            const RunEnd end = parallel::runInOrder(
                100, jobs, 8,
                [&](std::size_t i) {
                    if (!inTake && i == 50) allocateTooMuch();
                },
                [&](std::size_t i) {
                    if (inTake && i == 50) allocateTooMuch();
                    ++taken;
                    return true;
                });
            EXPECT_EQ(end, RunEnd::OutOfMemory) << inTake << " " << jobs;
            EXPECT_LE(taken, 50u) << inTake << " " << jobs;
        }
    }
}
#endif

}  // namespace
