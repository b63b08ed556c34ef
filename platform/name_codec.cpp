/*
 * Decodes names from the front: ASCII runs go straight over, a well-formed longer sequence becomes
 * one or two units, and any other byte becomes an escape unit by itself. Encoding walks the units
 * and reverses each case. The round trip is exact because wellFormedLength accepts only the form
 * appendUtf8 would write, so overlong forms and encoded surrogates are escaped byte by byte. No
 * state is kept between calls.
 */
#include "platform/name_codec.h"

#include <cstdint>

#include "platform/utf16_units.h"

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // escaped byte b (0x80..0xFF) is U+DC00 + b

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of bytes, or 0.
std::size_t wellFormedLength(std::string_view bytes, char32_t& codePoint) {
    // The first byte is read unchecked, so bytes must not be empty. codePoint is set only when the
    // result is not 0.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last code point.
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b1 < low || b1 > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(static_cast<unsigned char>(bytes[i]))) return 0;
    // The mask keeps the lead byte's payload: for length 3 it is 0x0F, so E2 82 AC gives 0x2, then
    // 0x82, then 0x20AC.
    char32_t value = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = value << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    codePoint = value;
    return length;
}

// Surrogates are not refused here: 0xD800 becomes ED A0 80, which the encoder relies on for lone
// ones.
void appendUtf8(char32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | codePoint >> 18));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

}  // namespace

std::u16string decodeName(std::string_view bytes) {
    std::u16string text;
    decodeNameInto(bytes, text);
    return text;
}

void decodeNameInto(std::string_view bytes, std::u16string& text) {
    // Four bytes give at most two units and an escaped byte gives one, so the loop can write by
    // index without a bounds check; the last resize trims the rest.
    text.resize(bytes.size());  // never more units than bytes
    std::size_t used = 0;
    while (!bytes.empty()) {
        // Runs of ASCII, the common case, go straight across.
        std::size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) {
            text[used++] = static_cast<unsigned char>(bytes[ascii]);
            ++ascii;
        }
        bytes.remove_prefix(ascii);
        if (bytes.empty()) break;
        char32_t codePoint = 0;
        const std::size_t length = wellFormedLength(bytes, codePoint);
        if (length == 0) {
            // Only one byte is consumed, so a good sequence right after a bad byte is still found:
            // FF 41 gives U+DCFF, then U+0041.
            text[used++] = static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0]));
            bytes.remove_prefix(1);
            continue;
        }
        if (codePoint >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            codePoint -= 0x10000;
            text[used++] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            text[used++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            text[used++] = static_cast<char16_t>(codePoint);
        }
        bytes.remove_prefix(length);
    }
    text.resize(used);
}

void appendEncodedName(std::u16string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // Pairs must be tested before escapes: in D83D DC80 the low half lies in the escape range
        // and would otherwise come out as the raw byte 80.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            out.push_back(static_cast<char>(unit - kEscapeBase));
        } else {
            appendUtf8(unit, out);  // lone surrogates take the generalized three-byte form
        }
    }
}

std::string encodeName(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    appendEncodedName(text, bytes);
    return bytes;
}

}  // namespace platform
