#include "format/vrk_format.h"

namespace vrk {

NameHash hashName(std::u16string_view text) {
    std::uint32_t hash = kRootDirectoryHash;
    for (char16_t unit : text) {
        if (unit < 0x20) break;
        std::uint32_t folded = unit;
        if (folded >= u'A' && folded <= u'Z') folded += 0x20;
        hash = hash * 33u + folded;
    }
    return hash == 0 ? 1 : hash;
}

NameHash directoryHash(std::u16string_view relativeDirectory) {
    if (relativeDirectory.size() == 1 + kHexNameDigits && relativeDirectory.front() == u'/') {
        if (auto spelled = parseHexName(relativeDirectory.substr(1))) return *spelled;
    }
    return hashName(relativeDirectory);
}

NameHash fileNameHash(std::u16string_view fileName) {
    if (auto spelled = parseHexName(fileName)) return *spelled;
    return hashName(fileName);
}

}  // namespace vrk
