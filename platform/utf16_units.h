// The two halves of a UTF-16 surrogate pair, as the name codec and the
// display of names tell them apart.
#pragma once

namespace platform {

constexpr bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace platform
