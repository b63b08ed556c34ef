// Small entries are served from one large read of the archive instead of a
// read each: with archives of many small files, the per-call cost of the
// reads otherwise rivals the cost of writing the files. The window reads
// ahead only while entries are taken in the order their data lie: a run
// that picks a few entries here and there reads only their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace unpack {

using vrk::Result;

struct ArchiveWindow {
    std::vector<std::byte> buffer;
    std::uint64_t start = 0;  // archive position of buffer[0]
    std::size_t filled = 0;
    std::uint64_t lastEnd = 0;  // where the bytes asked for last time ended
    // Reading ahead stops here: what lies beyond is another thread's.
    std::uint64_t aheadEnd = std::numeric_limits<std::uint64_t>::max();
};

// The size bytes at offset, from the window when they lie inside it, else
// from a fresh read starting at offset: of the whole window (up to
// aheadEnd) when offset follows the bytes asked for before, else of size
// bytes only. size is at most the window's capacity. Fewer bytes only
// where the archive ends.
Result<std::span<const std::byte>, platform::SysError> windowBytes(ArchiveWindow& window,
                                                                   platform::File archive,
                                                                   std::uint64_t offset,
                                                                   std::size_t size);

// Readies the window for entries whose data lie back to back from offset
// to end and are asked for in that order: the first of them reads them
// all, as far as the window holds, and nothing beyond.
void expectRun(ArchiveWindow& window, std::uint64_t offset, std::uint64_t end);

// Windows for threads that read one archive side by side: a thread takes
// one for an entry and gives it back, so that there are only ever as many
// as threads at work, each of `bytes`.
struct WindowPool {
    std::size_t bytes = 0;
    std::mutex mutex;
    std::vector<std::unique_ptr<ArchiveWindow>> idle;
};

std::unique_ptr<ArchiveWindow> takeWindow(WindowPool& pool);
void giveBackWindow(WindowPool& pool, std::unique_ptr<ArchiveWindow> window);

}  // namespace unpack
