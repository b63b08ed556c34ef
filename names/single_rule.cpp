#include "names/single_rule.h"

#include "names/path_chars.h"
#include "names/reference.h"

namespace names {

std::u16string_view distinguishingPart(NameRole role, std::u16string_view text) {
    if (role == NameRole::Directory) return text.substr(text.rfind(u'/') + 1);
    return stemOf(text);
}

bool isDistinguishing(std::u16string_view part) {
    return part.size() >= kMinDistinguishingUnits && part.find(u' ') == std::u16string_view::npos;
}

bool isNameLike(std::u16string_view part) {
    if (!isDistinguishing(part)) return false;
    bool letter = false;
    for (const char16_t unit : part) {
        if (!isPlainNameUnit(unit)) return false;
        letter = letter || isAsciiLetter(unit);
    }
    return letter;
}

bool isEligibleSingle(const FoundName& name) {
    const bool spelledWhole = name.role == NameRole::File && !name.extensionAdded;
    if (!name.inPath && !spelledWhole) return false;
    return isNameLike(distinguishingPart(name.role, name.text));
}

}  // namespace names
