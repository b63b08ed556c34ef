#include "format/vrk_format.h"

#include <algorithm>

namespace vrk {

NameHash hashName(std::u16string_view text) {
    std::uint32_t hash = kRootDirectoryHash;
    for (const char16_t unit : text) {
        if (unit < 0x20) break;
        // ASCII A-Z fold to a-z; written without a branch, as this runs for
        // every unit of every line of a name list.
        const std::uint32_t isUpper = static_cast<std::uint32_t>(unit - u'A') < 26u;
        hash = hash * 33u + (unit + (isUpper << 5));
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

void sortDistinct(std::vector<NameHash>& hashes) {
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

}  // namespace vrk
