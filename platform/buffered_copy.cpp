#include "platform/buffered_copy.h"

#include <algorithm>

#include "platform/interrupt_point.h"

namespace platform {

namespace {

// Reads pieces of `from` into scratch and hands each to write(bytes, done).
template <class Write>
Result<std::uint64_t, CopyFailure> copyPieces(File from, std::uint64_t offset, std::uint64_t length,
                                              std::span<std::byte> scratch, Write write) {
    std::uint64_t copied = 0;
    while (copied < length) {
        interruptPoint();
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), length - copied));
        auto got = readAt(from, offset + copied, scratch.first(chunk));
        if (!got) return CopyFailure{got.error(), false};
        if (got.value() == 0) break;
        auto put = write(scratch.first(got.value()), copied);
        if (!put) return CopyFailure{put.error(), true};
        copied += got.value();
    }
    return copied;
}

}  // namespace

Result<std::uint64_t, CopyFailure> copyThroughBuffer(File from, std::uint64_t offset,
                                                    std::uint64_t length, File to,
                                                    std::span<std::byte> scratch) {
    return copyPieces(from, offset, length, scratch,
                      [&](std::span<const std::byte> bytes, std::uint64_t) { return writeAll(to, bytes); });
}

Result<std::uint64_t, CopyFailure> copyThroughBufferAt(File from, std::uint64_t offset,
                                                      std::uint64_t length, File to,
                                                      std::uint64_t toOffset,
                                                      std::span<std::byte> scratch) {
    return copyPieces(from, offset, length, scratch,
                      [&](std::span<const std::byte> bytes, std::uint64_t done) {
                          return writeAt(to, toOffset + done, bytes);
                      });
}

}  // namespace platform
