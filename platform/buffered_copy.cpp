/*
 * Copies a range of one file to another in pieces no larger than scratch, reporting the bytes
 * copied or which side failed: false for the read, true for the write.
 */
#include "platform/buffered_copy.h"

#include <algorithm>

namespace platform {

Result<std::uint64_t, CopyFailure> copyThroughBuffer(File from, std::uint64_t offset,
                                                    std::uint64_t length, File to,
                                                    std::span<std::byte> scratch) {
    std::uint64_t copied = 0;
    while (copied < length) {
        // With 4096 bytes of scratch, a length of 10000 asks for 4096, 4096 and 1808.
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), length - copied));
        auto got = readAt(from, offset + copied, scratch.first(chunk));
        if (!got) return CopyFailure{got.error(), false};
        // A read of nothing ends the copy without failure, so the result can be less than length.
        if (got.value() == 0) break;
        auto put = writeAll(to, scratch.first(got.value()));
        if (!put) return CopyFailure{put.error(), true};
        copied += got.value();
    }
    return copied;
}

}  // namespace platform
