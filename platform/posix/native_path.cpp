/*
 * Looks for an embedded NUL first, then leaves the conversion to encodeName; empty paths pass.
 */
#include "platform/posix/native_path.h"

#include "platform/name_codec.h"

namespace platform {

std::optional<std::string> nativePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    return encodeName(path);
}

}  // namespace platform
