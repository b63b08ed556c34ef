#include "platform/text_mode.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::string translateTextMode(std::string raw) {
    if (const auto end = raw.find('\x1A'); end != std::string::npos) raw.resize(end);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        raw[kept++] = raw[i];
    }
    raw.resize(kept);
    return raw;
}

bool nextTextLine(std::string_view text, std::size_t& position, LineBuffer& buffer) {
    if (position >= text.size()) return false;
    const std::string_view rest = text.substr(position);
    const std::size_t limit = std::min(rest.size(), kLineBufferBytes - 1);
    const void* lineFeed = std::memchr(rest.data(), '\n', limit);
    const std::size_t length =
        lineFeed ? static_cast<const char*>(lineFeed) - rest.data() + 1 : limit;
    std::memcpy(buffer.data(), rest.data(), length);
    buffer[length] = '\0';
    position += length;
    return true;
}

}  // namespace platform
