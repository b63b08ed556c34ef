// The bytes of a file of the index, read from the archive where its entry's
// data lie. Positional reads only: threads serving several readers at once
// share one handle of the archive, and nothing is held in memory beyond
// the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "mount/tree_index.h"
#include "platform/platform.h"

namespace mount {

// Up to buffer.size() bytes of the file from offset within it: fewer only
// at the file's end, none from its end on. Nothing when the archive no
// longer holds them (it was cut short since the mount, or cannot be read),
// so that a reader gets an error, never bytes that are not the file's.
std::optional<std::size_t> readFileBytes(platform::File archive, const TreeNode& file,
                                         std::uint64_t offset, std::span<std::byte> buffer);

}  // namespace mount
