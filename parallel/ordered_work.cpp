#include "parallel/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace parallel {

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable workAvailable;  // an item may be claimed, or the run is over
    std::condition_variable itemPrepared;
    std::size_t count = 0;
    std::size_t ahead = 1;
    std::size_t nextClaimed = 0;
    std::size_t taken = 0;  // items 0 .. taken - 1 have been taken
    std::vector<char> prepared;  // by item modulo ahead: ready to be taken
    bool stopping = false;
    bool outOfMemory = false;
};

// Runs one preparation; an allocation failure becomes a value, as no
// exception may leave a thread.
bool prepareItem(const std::function<void(std::size_t)>& prepare, std::size_t item) {
    try {
        prepare(item);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Runs one take; an allocation failure becomes outOfMemory, as the workers
// must be stopped and joined before the run can end.
bool takeItem(const std::function<bool(std::size_t)>& take, std::size_t item, bool& outOfMemory) {
    try {
        return take(item);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        return false;
    }
}

void work(Shared& shared, const std::function<void(std::size_t)>& prepare) {
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.workAvailable.wait(lock, [&] {
            return shared.stopping || shared.nextClaimed >= shared.count ||
                   shared.nextClaimed < shared.taken + shared.ahead;
        });
        if (shared.stopping || shared.nextClaimed >= shared.count) return;
        const std::size_t item = shared.nextClaimed++;
        lock.unlock();
        const bool prepared = prepareItem(prepare, item);
        lock.lock();
        if (!prepared) {
            shared.outOfMemory = true;
            shared.stopping = true;
            shared.workAvailable.notify_all();
        }
        shared.prepared[item % shared.ahead] = 1;
        shared.itemPrepared.notify_all();
    }
}

// Starts up to n workers; fewer when the system will not start more. The
// library reports that by an exception, caught here where it is raised.
std::vector<std::thread> startWorkers(unsigned n, Shared& shared,
                                      const std::function<void(std::size_t)>& prepare) {
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < n; ++i) {
        try {
            workers.emplace_back([&shared, &prepare] { work(shared, prepare); });
        } catch (const std::system_error&) {
            break;
        }
    }
    return workers;
}

}  // namespace

unsigned processorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

RunEnd runInOrder(std::size_t count, unsigned jobs, std::size_t ahead,
                  const std::function<void(std::size_t)>& prepare,
                  const std::function<bool(std::size_t)>& take) {
    ahead = std::max<std::size_t>(ahead, 1);
    Shared shared;
    shared.count = count;
    shared.ahead = ahead;
    shared.prepared.assign(ahead, 0);
    std::vector<std::thread> workers;
    if (jobs > 1 && count > 1)
        workers = startWorkers(static_cast<unsigned>(std::min<std::size_t>(jobs, count)), shared,
                               prepare);
    bool takeOutOfMemory = false;
    if (workers.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!prepareItem(prepare, i)) return RunEnd::OutOfMemory;
            if (!takeItem(take, i, takeOutOfMemory))
                return takeOutOfMemory ? RunEnd::OutOfMemory : RunEnd::Stopped;
        }
        return RunEnd::Completed;
    }

    RunEnd end = RunEnd::Completed;
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock lock(shared.mutex);
        shared.itemPrepared.wait(lock, [&] { return shared.prepared[i % ahead] || shared.outOfMemory; });
        if (shared.outOfMemory) {
            end = RunEnd::OutOfMemory;
            break;
        }
        shared.prepared[i % ahead] = 0;
        lock.unlock();
        const bool goOn = takeItem(take, i, takeOutOfMemory);
        lock.lock();
        shared.taken = i + 1;
        if (!goOn) {
            shared.stopping = true;
            end = takeOutOfMemory ? RunEnd::OutOfMemory : RunEnd::Stopped;
        }
        shared.workAvailable.notify_all();
        if (!goOn) break;
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.stopping = true;
    }
    shared.workAvailable.notify_all();
    for (std::thread& worker : workers) worker.join();
    return end;
}

}  // namespace parallel
