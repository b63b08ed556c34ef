/*
 * Serves byte ranges of an archive out of a reusable buffer and reads ahead when requests follow
 * one another. expectRun sets the state that makes the next windowBytes call count as sequential,
 * and the pool lends windows to threads, its mutex guarding only the idle list.
 */
#include "unpack/archive_window.h"

#include <algorithm>
#include <cassert>

namespace unpack {

Result<std::span<const std::byte>, platform::SysError> windowBytes(ArchiveWindow& window,
                                                                   platform::File archive,
                                                                   std::uint64_t offset,
                                                                   std::size_t size) {
    assert(size <= window.buffer.size());
    if (size == 0) return std::span<const std::byte>();
    // Subtracting after the first test avoids a sum of offset and size that could overflow.
    const bool inside = offset >= window.start && offset - window.start <= window.filled &&
                        size <= window.filled - (offset - window.start);
    // Must be worked out before lastEnd is overwritten on the next line.
    const bool sequential = offset == window.lastEnd;
    window.lastEnd = offset + size;
    if (!inside) {
        window.start = offset;
        // Emptied before the read, so that a failed read leaves no stale bytes to be served.
        window.filled = 0;
        const std::size_t ahead =
            offset < window.aheadEnd
                ? static_cast<std::size_t>(std::min<std::uint64_t>(window.aheadEnd - offset,
                                                                   window.buffer.size()))
                : 0;
        auto got = platform::readAt(archive, offset,
                                    std::span(window.buffer).first(sequential ? std::max(size, ahead)
                                                                              : size));
        if (!got) return got.error();
        window.filled = got.value();
    }
    const std::size_t skip = static_cast<std::size_t>(offset - window.start);
    // The span points into the buffer and holds only until the next call that refills it.
    return std::span<const std::byte>(window.buffer).subspan(skip,
                                                            std::min(size, window.filled - skip));
}

void expectRun(ArchiveWindow& window, std::uint64_t offset, std::uint64_t end) {
    window.lastEnd = offset;
    window.aheadEnd = end;
}

std::unique_ptr<ArchiveWindow> takeWindow(WindowPool& pool) {
    {
        std::lock_guard lock(pool.mutex);
        if (!pool.idle.empty()) {
            std::unique_ptr<ArchiveWindow> window = std::move(pool.idle.back());
            pool.idle.pop_back();
            return window;
        }
    }
    // Allocated after the lock is released, so other threads need not wait for it.
    return std::make_unique<ArchiveWindow>(ArchiveWindow{std::vector<std::byte>(pool.bytes)});
}

void giveBackWindow(WindowPool& pool, std::unique_ptr<ArchiveWindow> window) {
    std::lock_guard lock(pool.mutex);
    pool.idle.push_back(std::move(window));
}

}  // namespace unpack
