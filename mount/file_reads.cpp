/*
 * Clips a request to the file's size, shifts it to the file's place in the archive and reads it
 * with one positional call.
 */
#include "mount/file_reads.h"

#include <algorithm>

namespace mount {

std::optional<std::size_t> readFileBytes(platform::File archive, const TreeNode& file,
                                         std::uint64_t offset, std::span<std::byte> buffer) {
    const std::uint64_t size = file.count;
    if (offset >= size) return 0;
    // The check above keeps the subtraction from wrapping: size 10, offset 8 and a 4-byte buffer
    // give 2.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    auto read = platform::readAt(archive, std::uint64_t{file.first} + offset, buffer.first(wanted));
    if (!read || read.value() != wanted) return std::nullopt;
    return wanted;
}

}  // namespace mount
