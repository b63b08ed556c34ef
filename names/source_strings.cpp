#include "names/source_strings.h"

#include <algorithm>
#include <bit>

#include "names/path_chars.h"

namespace names {

namespace {

std::size_t slotFor(const SourceStrings& counted, std::uint32_t textHash) {
    const auto bits = static_cast<unsigned>(std::countr_zero(counted.slots.size()));
    return static_cast<std::size_t>((textHash * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

std::size_t nextSlot(const SourceStrings& counted, std::size_t slot) {
    return (slot + 1) & (counted.slots.size() - 1);
}

void place(SourceStrings& counted, std::uint32_t index) {
    std::size_t slot = slotFor(counted, counted.strings[index].textHash);
    while (counted.slots[slot] != 0) slot = nextSlot(counted, slot);
    counted.slots[slot] = index + 1;
}

// Spaces and dots at the ends of a string are sentence, not name: Windows
// drops them from names anyway.
std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'.')) text.remove_suffix(1);
    return text;
}

// A name has a letter; runs of digits and signs are numbers.
bool hasLetter(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t unit) {
        return isAsciiLetter(unit) || unit >= 0x80;
    });
}

void countTrimmed(SourceStrings& counted, std::u16string_view text,
                  const std::function<void(SourceStrings&)>& whenFull) {
    text = trimmed(text);
    if (text.size() < kMinStringUnits || !hasLetter(text)) return;
    countString(counted, text);
    if (isFull(counted)) whenFull(counted);
}

// A string with spaces is kept word by word: in running text the words are
// the references. Short ones are kept whole as well, as names with spaces
// exist; long ones are sentences or tables of numbers.
constexpr std::size_t kMaxUnitsWithSpaces = 64;

}  // namespace

void countString(SourceStrings& counted, std::u16string_view text) {
    const std::uint32_t textHash = hashUnits(text);
    std::size_t slot = slotFor(counted, textHash);
    for (; counted.slots[slot] != 0; slot = nextSlot(counted, slot)) {
        CountedString& string = counted.strings[counted.slots[slot] - 1];
        if (string.textHash == textHash &&
            std::u16string_view(counted.units).substr(string.offset, string.length) == text) {
            ++string.occurrences;
            return;
        }
    }
    const auto index = static_cast<std::uint32_t>(counted.strings.size());
    counted.strings.push_back({static_cast<std::uint32_t>(counted.units.size()),
                               static_cast<std::uint32_t>(text.size()), textHash, 1});
    counted.units.append(text);
    counted.slots[slot] = index + 1;
    if (2 * counted.strings.size() > counted.slots.size()) {
        counted.slots.assign(2 * counted.slots.size(), 0);
        for (std::uint32_t i = 0; i < counted.strings.size(); ++i) place(counted, i);
    }
}

void countHarvested(SourceStrings& counted, const HarvestOutput& harvested,
                    const std::function<void(SourceStrings&)>& whenFull) {
    for (const HarvestedString& found : harvested.strings) {
        const std::u16string_view text =
            std::u16string_view(harvested.units).substr(found.offset, found.length);
        // Tables of numbers are long and many: none of their words is kept.
        if (!hasLetter(text)) continue;
        if (text.find(u' ') == std::u16string_view::npos) {
            countTrimmed(counted, text, whenFull);
            continue;
        }
        if (text.size() <= kMaxUnitsWithSpaces) countTrimmed(counted, text, whenFull);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find(u' ', start);
            if (end == std::u16string_view::npos) end = text.size();
            countTrimmed(counted, text.substr(start, end - start), whenFull);
            start = end + 1;
        }
    }
}

void clearCounted(SourceStrings& counted) {
    // Most sources are small and the table may have grown for a large one:
    // then only the slots in use are cleared. Each string's slot is on its
    // chain, past slots already cleared.
    if (8 * counted.strings.size() < counted.slots.size()) {
        for (std::uint32_t i = 0; i < counted.strings.size(); ++i) {
            std::size_t slot = slotFor(counted, counted.strings[i].textHash);
            while (counted.slots[slot] != i + 1) slot = nextSlot(counted, slot);
            counted.slots[slot] = 0;
        }
    } else {
        std::fill(counted.slots.begin(), counted.slots.end(), 0);
    }
    counted.strings.clear();
    counted.units.clear();
}

}  // namespace names
