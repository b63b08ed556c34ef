// What the fuzz targets share: stopping a run when an invariant fails,
// recognising the hex names the unpacker falls back on, and taking an input
// apart into words.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"

namespace fuzz {

// An abort is what libFuzzer records as a crash, saving the input that
// caused it; the message says which invariant failed and for what.
inline void require(bool holds, const char* invariant, std::u16string_view subject = {}) {
    if (holds) return;
    std::fprintf(stderr, "invariant failed: %s [%s]\n", invariant,
                 platform::displayText(subject).c_str());
    std::abort();
}

// Exactly the eight lowercase digits formatHexName writes for hash.
inline bool isHexNameOf(std::u16string_view text, vrk::NameHash hash) {
    if (text.size() != vrk::kHexNameDigits) return false;
    for (char16_t unit : text)
        if (!((unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f'))) return false;
    return vrk::parseHexName(text) == hash;
}

// The input's pieces between NUL bytes: "a\0b" is "a" and "b", and an
// input without a NUL is one piece, the empty one too.
inline std::vector<std::string_view> piecesBetweenNuls(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\0') continue;
        pieces.push_back(bytes.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

}  // namespace fuzz
