#include "names/single_rule.h"

#include <algorithm>
#include <array>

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

namespace {

// The plain name units as the hash reads them (ASCII case ignored).
constexpr std::u16string_view kFoldedNameUnits = u"abcdefghijklmnopqrstuvwxyz0123456789_-.";

std::uint32_t foldedUnit(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? std::uint32_t(unit) + 0x20 : std::uint32_t(unit);
}

// How many texts of plain name units one and two units long sum their
// units by powers of 33 to each value.
struct ShortSums {
    std::array<std::uint8_t, 128> one{};
    std::array<std::uint8_t, 128 * 34> two{};
};

const ShortSums& shortSums() {
    static const ShortSums sums = [] {
        ShortSums made;
        for (const char16_t first : kFoldedNameUnits) {
            ++made.one[first];
            for (const char16_t second : kFoldedNameUnits) ++made.two[first * 33u + second];
        }
        return made;
    }();
    return sums;
}

// Whether another text of plain name units, as long as part (three units
// at most), sums its units by powers of 33 to part's value: the hash of a
// short text is that sum plus what its length gives, so such texts are
// the ones it collides with.
bool hasShortTwin(std::u16string_view part) {
    std::uint32_t target = 0;
    for (const char16_t unit : part) target = target * 33 + foldedUnit(unit);
    const ShortSums& sums = shortSums();
    if (part.size() == 1) return false;
    if (part.size() == 2) return sums.two[target] > 1;
    std::size_t texts = 0;
    for (const char16_t first : kFoldedNameUnits) {
        const std::uint32_t high = first * 33u * 33u;
        if (high <= target && target - high < sums.two.size()) texts += sums.two[target - high];
    }
    return texts > 1;
}

}  // namespace

bool isNameLike(std::u16string_view part) {
    if (part.empty() || part.find(u' ') != std::u16string_view::npos) return false;
    // A short part is one when no other plain text of its length collides
    // with it: then chance gives it no more often than a long one.
    if (!isDistinguishing(part)) {
        if (!std::all_of(part.begin(), part.end(), isPlainNameUnit) || hasShortTwin(part))
            return false;
    }
    bool letter = false;
    for (const char16_t unit : part) {
        if (!isPlainNameUnit(unit)) return false;
        letter = letter || isAsciiLetter(unit);
    }
    return letter;
}

bool isEligibleSingle(const FoundName& name) {
    const bool spelledWhole = name.role == NameRole::File && !name.extensionAdded;
    if (!name.inPath && !spelledWhole && !name.typeAgrees) return false;
    return isNameLike(distinguishingPart(name.role, name.text));
}

}  // namespace names
