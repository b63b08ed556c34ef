#include <cstdio>

#include "platform/name_codec.h"
#include "platform/platform.h"
#include "platform/utf16_units.h"

namespace platform {

namespace {

// Every character Unicode marks Bidi_Control: the marks (U+061C, U+200E,
// U+200F) reorder the neutral characters around them as well.
bool isBidiControl(char16_t unit) {
    return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

// The escape for the unit at text[i], or nothing when it is shown as it is.
// A surrogate pair is shown as it is.
bool escapeFor(std::u16string_view text, std::size_t i, char (&escaped)[16]) {
    const char16_t unit = text[i];
    if (unit < 0x20 || unit == 0x7F) {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(unit));
        return true;
    }
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) return false;
    if (isLowSurrogate(unit) && i > 0 && isHighSurrogate(text[i - 1])) return false;
    if (unit >= 0xDC80 && unit <= 0xDCFF) {  // a byte that is not UTF-8
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(unit - 0xDC00));
        return true;
    }
    if ((unit >= 0x80 && unit <= 0x9F) || isBidiControl(unit) || isHighSurrogate(unit) ||
        isLowSurrogate(unit)) {
        std::snprintf(escaped, sizeof escaped, "\\u{%04X}", static_cast<unsigned>(unit));
        return true;
    }
    return false;
}

}  // namespace

std::string displayText(std::u16string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t start = 0;
    char escaped[16];
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!escapeFor(text, i, escaped)) continue;
        appendEncodedName(text.substr(start, i - start), shown);
        shown += escaped;
        start = i + 1;
    }
    appendEncodedName(text.substr(start), shown);
    return shown;
}

}  // namespace platform
