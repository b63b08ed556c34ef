// What the fuzz targets share: stopping a run when an invariant fails, and
// recognising the hex names the unpacker falls back on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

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

}  // namespace fuzz
