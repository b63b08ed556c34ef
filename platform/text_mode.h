// Reading text the way the C library's text mode does on Windows: CR LF
// reads as LF, a CR not followed by LF stays, and a byte 0x1A ends the
// text. Lines are then taken as fgets takes them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// The bytes a text-mode reader would deliver for a file holding raw.
std::string translateTextMode(std::string raw);

// fgets over translated text: copies the bytes from position up to and
// including the next LF, at most 255 of them, NUL-terminates and advances
// position. False, with nothing copied, when position is at the end.
bool nextTextLine(std::string_view text, std::size_t& position, LineBuffer& buffer);

}  // namespace platform
