#include "names/single_rule.h"

#include "names/reference.h"

namespace names {

std::u16string_view distinguishingPart(NameRole role, std::u16string_view text) {
    if (role == NameRole::Directory) return text.substr(text.rfind(u'/') + 1);
    const std::u16string_view extension = extensionOf(text);
    return extension.empty() ? text : text.substr(0, text.size() - extension.size() - 1);
}

bool isDistinguishing(std::u16string_view part) {
    return part.size() >= kMinDistinguishingUnits && part.find(u' ') == std::u16string_view::npos;
}

bool isNameLike(std::u16string_view part) {
    if (!isDistinguishing(part)) return false;
    bool letter = false;
    for (const char16_t unit : part) {
        const bool isLetter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
        letter = letter || isLetter;
        if (!isLetter && !(unit >= u'0' && unit <= u'9') && unit != u'_' && unit != u'-' &&
            unit != u'.')
            return false;
    }
    return letter;
}

bool isEligibleSingle(const FoundName& name) {
    const bool spelledWhole = name.role == NameRole::File && !name.extensionAdded;
    if (!name.inPath && !spelledWhole) return false;
    return isNameLike(distinguishingPart(name.role, name.text));
}

}  // namespace names
