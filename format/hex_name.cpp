/*
 * Converts between a 32-bit hash and its eight-digit spelling, four bits per digit, with the most
 * significant digit first.
 */
#include "format/vrk_format.h"

namespace vrk {

namespace {

std::optional<unsigned> hexDigitValue(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return std::nullopt;
}

}  // namespace

std::optional<NameHash> parseHexName(std::u16string_view text) {
    if (text.size() != kHexNameDigits) return std::nullopt;
    NameHash value = 0;
    for (char16_t unit : text) {
        auto digit = hexDigitValue(unit);
        if (!digit) return std::nullopt;
        // Eight digits of four bits fill the 32 bits exactly, so no digit is shifted out.
        value = value << 4 | *digit;
    }
    return value;
}

std::u16string formatHexName(NameHash hash) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text(kHexNameDigits, u'0');
    // Fills from the last digit backwards; testing i before decrementing it ends the loop after
    // index 0.
    for (std::size_t i = kHexNameDigits; i-- > 0; hash >>= 4) text[i] = kDigits[hash & 0xF];
    return text;
}

std::string hexNameText(NameHash hash) {
    const std::u16string text = formatHexName(hash);
    // Narrowing each unit to char loses nothing, as formatHexName yields only ASCII digits and
    // letters.
    return std::string(text.begin(), text.end());
}

}  // namespace vrk
