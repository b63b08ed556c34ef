/*
 * Drops CRs and anything past the end mark within one string, then cuts text into NUL-terminated
 * pieces. No state survives a call: the caller keeps the position and carries a CR across chunk
 * borders.
 */
#include "platform/text_mode.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::string translateTextMode(std::string raw) {
    if (const auto end = raw.find('\x1A'); end != std::string::npos) raw.resize(end);
    // Move the text down over every CR that stands before an LF, a stretch
    // between two such CRs at a time.
    std::size_t kept = raw.find("\r\n");
    if (kept == std::string::npos) return raw;
    for (std::size_t from = kept + 1; from < raw.size();) {
        std::size_t next = raw.find("\r\n", from);
        if (next == std::string::npos) next = raw.size();
        // The target starts before the source, so a forward copy may overlap. For "a\r\nb\r\n",
        // kept goes 1, 3, 4, leaving "a\nb\n".
        std::copy(raw.begin() + static_cast<std::ptrdiff_t>(from),
                  raw.begin() + static_cast<std::ptrdiff_t>(next),
                  raw.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += next - from;
        from = next + 1;
    }
    raw.resize(kept);
    return raw;
}

bool nextTextLine(std::string_view text, std::size_t& position, LineBuffer& buffer) {
    if (position >= text.size()) return false;
    const std::string_view rest = text.substr(position);
    // One byte stays free for the NUL; a longer line comes out in pieces, and only its last can
    // hold the LF.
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
