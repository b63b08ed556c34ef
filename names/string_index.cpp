#include "names/string_index.h"

#include <algorithm>
#include <bit>

#include "names/backed_growth.h"
#include "names/hash_steps.h"
#include "names/single_rule.h"

namespace names {

namespace {

bool isDirectoryLike(std::u16string_view component) {
    for (const char16_t unit : component)
        if (!((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
              (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-' || unit == u'.'))
            return false;
    return true;
}

std::uint64_t filterBit(std::uint32_t h0, std::uint32_t shift) {
    return (std::uint64_t{h0} * 0x9E3779B97F4A7C15u) >> shift;
}

// One filter per length, of a power of two bits, at least 64 and about
// eight per key.
void buildFilters(StringIndex& index) {
    for (auto first = index.suffixes.begin(); first != index.suffixes.end();) {
        const auto length = static_cast<std::uint32_t>(first->key >> 32);
        auto last = first;
        while (last != index.suffixes.end() && static_cast<std::uint32_t>(last->key >> 32) == length)
            ++last;
        const auto keys = static_cast<std::size_t>(last - first);
        const auto bits = std::max<std::size_t>(64, std::bit_ceil(8 * keys));
        const SuffixLength entry{length, index.filterBits.size(),
                                 64 - static_cast<std::uint32_t>(std::countr_zero(bits))};
        index.filterBits.resize(index.filterBits.size() + bits / 64, 0);
        for (auto it = first; it != last; ++it) {
            const std::uint64_t bit = filterBit(static_cast<std::uint32_t>(it->key), entry.filterShift);
            index.filterBits[entry.filterWord + bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
        index.suffixLengths.push_back(entry);
        first = last;
    }
}

std::vector<std::uint64_t> filterOf(std::size_t keys) {
    return std::vector<std::uint64_t>(std::max<std::size_t>(64, std::bit_ceil(8 * keys)) / 64, 0);
}

std::uint64_t bitIn(const std::vector<std::uint64_t>& filter, std::uint32_t key) {
    const auto shift = 64 - static_cast<unsigned>(std::countr_zero(filter.size() * 64));
    return (std::uint64_t{key} * 0x9E3779B97F4A7C15u) >> shift;
}

template <class Pair>
void fillFilter(std::vector<std::uint64_t>& filter, const std::vector<Pair>& pairs) {
    filter = filterOf(pairs.size());
    for (const Pair& pair : pairs) {
        const std::uint64_t bit = bitIn(filter, pair.first);
        filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

bool mayHold(const std::vector<std::uint64_t>& filter, std::uint32_t key) {
    const std::uint64_t bit = bitIn(filter, key);
    return (filter[bit / 64] >> (bit % 64) & 1) != 0;
}

template <class Pair>
std::span<const Pair> equalFirst(const std::vector<Pair>& sorted,
                                 typename Pair::first_type first) {
    const auto range = std::equal_range(
        sorted.begin(), sorted.end(), Pair{first, 0},
        [](const Pair& a, const Pair& b) { return a.first < b.first; });
    return {range.first, range.second};
}

}  // namespace

std::size_t suffixEnd(const ParsedString& parsed, bool whole) {
    const std::size_t size = parsed.components.size();
    return whole || !parsed.endsWithFile ? size : size - 1;
}

StringIndex indexStrings(const StringStore& store) {
    StringIndex index;
    index.strings = backedTable(store.strings.size(), ParsedString{});
    index.files.reserve(store.strings.size());
    index.stems.reserve(store.strings.size());
    backMemory(index.files);
    backMemory(index.stems);
    // The components of all strings first, in one array, and then the
    // strings' views of it, which no growth of the array moves any more.
    std::vector<std::uint32_t> firstComponents(store.strings.size() + 1);
    for (std::uint32_t string = 0; string < store.strings.size(); ++string) {
        firstComponents[string] = static_cast<std::uint32_t>(index.components.size());
        const std::u16string_view text = textOf(store, store.strings[string]);
        // A component takes a unit and a separator at least.
        reserveBacked(index.components, text.size() / 2 + 1);
        index.strings[string].endsWithFile = appendComponents(text, index.components);
    }
    firstComponents.back() = static_cast<std::uint32_t>(index.components.size());
    for (std::uint32_t string = 0; string < store.strings.size(); ++string) {
        ParsedString& parsed = index.strings[string];
        parsed.components = std::span(index.components)
                                .subspan(firstComponents[string],
                                         firstComponents[string + 1] - firstComponents[string]);
        const auto& components = parsed.components;
        if (components.empty()) continue;
        if (parsed.endsWithFile) {
            parsed.file = components.back();
            parsed.fileState = continueHash(kHashStart, parsed.file);
            parsed.takesExtensions = parsed.file.find(u'.') == std::u16string_view::npos;
            index.files.emplace_back(finishHash(parsed.fileState), string);
            if (parsed.takesExtensions) index.stems.emplace_back(parsed.fileState, string);
            const bool eligible = isNameLike(distinguishingPart(NameRole::File, parsed.file));
            index.eligibleFiles += eligible ? 1 : 0;
            index.eligibleStems += eligible && parsed.takesExtensions && components.size() > 1 ? 1 : 0;
        }
        // Each suffix of the directory part, and of the whole string: a
        // reference may name a directory; but then only one whose last
        // component is made like a directory name, as most strings are
        // words of running text.
        for (const bool whole : {false, true}) {
            if (whole && !(parsed.endsWithFile && isDirectoryLike(components.back())))
                continue;
            const std::size_t last = suffixEnd(parsed, whole);
            for (std::size_t first = 0; first < last; ++first) {
                std::uint32_t h0 = 0, length = 0;
                for (std::size_t i = first; i < last; ++i) {
                    h0 = continueHash(stepHash(h0, u'/'), components[i]);
                    length += 1 + static_cast<std::uint32_t>(components[i].size());
                }
                reserveBacked(index.suffixes, 1);
                index.suffixes.push_back(
                    {suffixKey(length, h0), string, static_cast<std::uint16_t>(first), whole});
                // Of a whole string, only a path of two components or more.
                const bool path = whole ? last - first >= 2 : parsed.endsWithFile;
                if (path && isNameLike(components[last - 1]))
                    ++index.eligibleDirectorySuffixes;
            }
        }
    }
    std::sort(index.files.begin(), index.files.end());
    std::sort(index.stems.begin(), index.stems.end());
    fillFilter(index.fileFilter, index.files);
    fillFilter(index.stemFilter, index.stems);
    std::sort(index.suffixes.begin(), index.suffixes.end(),
              [](const SuffixKey& a, const SuffixKey& b) { return a.key < b.key; });
    for (const SuffixKey& suffix : index.suffixes) insert(index.suffixKeys, suffix.key);
    buildFilters(index);
    return index;
}

std::span<const SuffixKey> suffixesWithKey(const StringIndex& index, const SuffixLength& length,
                                           std::uint32_t h0) {
    const std::uint64_t bit = filterBit(h0, length.filterShift);
    if ((index.filterBits[length.filterWord + bit / 64] >> (bit % 64) & 1) == 0) return {};
    const std::uint64_t key = suffixKey(length.length, h0);
    if (!contains(index.suffixKeys, key)) return {};
    const auto range = std::equal_range(
        index.suffixes.begin(), index.suffixes.end(), SuffixKey{key, 0, 0, false},
        [](const SuffixKey& a, const SuffixKey& b) { return a.key < b.key; });
    return {range.first, range.second};
}

std::span<const std::pair<NameHash, std::uint32_t>> filesWithHash(const StringIndex& index,
                                                                  NameHash hash) {
    if (!mayHold(index.fileFilter, hash)) return {};
    return equalFirst(index.files, hash);
}

std::span<const std::pair<std::uint32_t, std::uint32_t>> stemsWithState(const StringIndex& index,
                                                                        std::uint32_t state) {
    if (!mayHold(index.stemFilter, state)) return {};
    return equalFirst(index.stems, state);
}

}  // namespace names
