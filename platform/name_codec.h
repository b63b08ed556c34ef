// Conversion between byte-string names and UTF-16 that loses nothing.
//
// Decoding reads UTF-8; every byte that is not part of a well-formed UTF-8
// sequence becomes the lone unit U+DC80 + byte. Encoding writes well-formed
// UTF-16 as UTF-8, a lone U+DC80..U+DCFF as the byte it stands for, and any
// other lone surrogate in its three-byte generalized UTF-8 form. Every byte
// string survives decode-then-encode unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string decodeName(std::string_view bytes);
// The same into text, reusing its storage.
void decodeNameInto(std::string_view bytes, std::u16string& text);
std::string encodeName(std::u16string_view text);

// Appends the encoding of text to out, reusing out's storage.
void appendEncodedName(std::u16string_view text, std::string& out);

}  // namespace platform
