#include <cstdio>

#include "platform/name_codec.h"
#include "platform/platform.h"

namespace platform {

std::string displayText(std::u16string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && text[end] >= 0x20 && text[end] != 0x7F) ++end;
        appendEncodedName(text.substr(start, end - start), shown);
        if (end < text.size()) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(text[end]));
            shown += escaped;
            ++end;
        }
        start = end;
    }
    return shown;
}

}  // namespace platform
