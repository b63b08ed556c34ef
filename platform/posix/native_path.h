// UTF-16 paths as the byte strings POSIX calls take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path's bytes, or nothing when it holds a NUL the system would cut at.
std::optional<std::string> nativePath(std::u16string_view path);

}  // namespace platform
