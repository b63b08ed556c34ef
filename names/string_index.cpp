#include "names/string_index.h"

#include <algorithm>

#include "names/hash_steps.h"
#include "names/single_rule.h"

namespace names {

namespace {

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
    const std::size_t size = parsed.reference.components.size();
    return whole || !parsed.reference.endsWithFile ? size : size - 1;
}

StringIndex indexStrings(const StringStore& store) {
    StringIndex index;
    index.strings.resize(store.strings.size());
    for (std::uint32_t string = 0; string < store.strings.size(); ++string) {
        ParsedString& parsed = index.strings[string];
        parsed.reference = parseReference(textOf(store, store.strings[string]));
        const auto& components = parsed.reference.components;
        if (components.empty()) continue;
        if (parsed.reference.endsWithFile) {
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
        // reference may name a directory.
        for (const bool whole : {false, true}) {
            if (whole && !parsed.reference.endsWithFile) continue;
            const std::size_t last = suffixEnd(parsed, whole);
            for (std::size_t first = 0; first < last; ++first) {
                std::uint32_t h0 = 0, length = 0;
                for (std::size_t i = first; i < last; ++i) {
                    h0 = continueHash(stepHash(h0, u'/'), components[i]);
                    length += 1 + static_cast<std::uint32_t>(components[i].size());
                }
                index.suffixes.push_back(
                    {suffixKey(length, h0), string, static_cast<std::uint16_t>(first), whole});
                if (!whole && parsed.reference.endsWithFile && isNameLike(components[last - 1]))
                    ++index.eligibleDirectorySuffixes;
            }
        }
    }
    std::sort(index.files.begin(), index.files.end());
    std::sort(index.stems.begin(), index.stems.end());
    std::sort(index.suffixes.begin(), index.suffixes.end(),
              [](const SuffixKey& a, const SuffixKey& b) { return a.key < b.key; });
    for (const SuffixKey& suffix : index.suffixes) {
        insert(index.suffixKeys, suffix.key);
        const auto length = static_cast<std::uint32_t>(suffix.key >> 32);
        if (index.suffixLengths.empty() || index.suffixLengths.back() != length)
            index.suffixLengths.push_back(length);
    }
    return index;
}

std::span<const SuffixKey> suffixesWithKey(const StringIndex& index, std::uint64_t key) {
    if (!contains(index.suffixKeys, key)) return {};
    const auto range = std::equal_range(
        index.suffixes.begin(), index.suffixes.end(), SuffixKey{key, 0, 0, false},
        [](const SuffixKey& a, const SuffixKey& b) { return a.key < b.key; });
    return {range.first, range.second};
}

std::span<const std::pair<NameHash, std::uint32_t>> filesWithHash(const StringIndex& index,
                                                                  NameHash hash) {
    return equalFirst(index.files, hash);
}

std::span<const std::pair<std::uint32_t, std::uint32_t>> stemsWithState(const StringIndex& index,
                                                                        std::uint32_t state) {
    return equalFirst(index.stems, state);
}

}  // namespace names
