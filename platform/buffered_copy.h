// Copying between files through a caller's buffer, with the platform's own
// reads and writes: the portable way, and the fallback where the kernel
// cannot copy between two files itself.
#pragma once

#include "platform/platform.h"

namespace platform {

Result<std::uint64_t, CopyFailure> copyThroughBuffer(File from, std::uint64_t offset,
                                                    std::uint64_t length, File to,
                                                    std::span<std::byte> scratch);

}  // namespace platform
