// Which characters a harvested string is made of, and which set one off
// the way references in text and in programs are set off.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace names {

// What a byte is to the harvest of ASCII and UTF-8 strings.
enum class ByteClass : std::uint8_t {
    Noise,        // controls other than white space, DEL, bytes never in UTF-8
    Delimiter,    // NUL, white space, and ASCII punctuation that cannot be in a name
    Path,         // ASCII that can be in a name, `\` and `/` included
    Lead2,        // first byte of a UTF-8 sequence of 2, 3 or 4 bytes
    Lead3,
    Lead4,
    Continuation  // 0x80-0xBF
};

// Letters, digits, space and ! # $ % & + - . / @ \ ^ _ ` ~: what file names
// are made of in practice. Quotes, brackets, = , ; : * ? < > | are not:
// they are what sets a reference off in text, and Windows refuses most of
// them in names.
inline constexpr bool isAsciiPathChar(char16_t unit) {
    if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
        (unit >= u'0' && unit <= u'9'))
        return true;
    return std::u16string_view(u" !#$%&+-./@\\^_`~").find(unit) != std::u16string_view::npos;
}

inline constexpr std::array<ByteClass, 256> makeByteClasses() {
    std::array<ByteClass, 256> classes{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        ByteClass c = ByteClass::Noise;
        if (byte < 0x80) {
            if (isAsciiPathChar(static_cast<char16_t>(byte)))
                c = ByteClass::Path;
            else if (byte == 0 || byte == '\t' || byte == '\n' || byte == '\r' ||
                     (byte > 0x20 && byte < 0x7F))
                c = ByteClass::Delimiter;
        } else if (byte < 0xC0) {
            c = ByteClass::Continuation;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            c = ByteClass::Lead2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            c = ByteClass::Lead3;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            c = ByteClass::Lead4;
        }
        classes[byte] = c;
    }
    return classes;
}

inline constexpr std::array<ByteClass, 256> kByteClasses = makeByteClasses();

inline constexpr bool isAsciiLetter(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// ASCII letters, digits, _ - and .: the units of names as most programs
// choose them, the likeliest to be a real name and not a piece of text.
inline constexpr bool isPlainNameUnit(char16_t unit) {
    return isAsciiLetter(unit) || (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-' ||
           unit == u'.';
}

// A UTF-16 unit of a harvested string: an ASCII path character, or any
// character from U+00A0 on. Units that stand for bytes that were not UTF-8
// (U+DC80-U+DCFF) are not, nor are C1 controls.
inline constexpr bool isPathUnit(char16_t unit) {
    if (unit < 0x80) return isAsciiPathChar(unit);
    return unit >= 0xA0 && !(unit >= 0xDC80 && unit <= 0xDCFF);
}

// A unit of UTF-16LE data that may be part of a string: an ASCII path
// character or a Latin-1 letter. Wider characters are left out on purpose:
// taken two bytes at a time, most of any binary data would pass for them.
inline constexpr bool isUtf16PathUnit(char16_t unit) {
    if (unit < 0x80) return isAsciiPathChar(unit);
    return unit >= 0xC0 && unit <= 0xFF && unit != 0xD7 && unit != 0xF7;
}

inline constexpr bool isUtf16Delimiter(char16_t unit) {
    return unit < 0x80 && kByteClasses[unit] == ByteClass::Delimiter;
}

}  // namespace names
