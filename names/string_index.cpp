/*
 * Turns the kept strings into tables that tell, for a hash or a state, which strings could have
 * written it. indexStrings cuts the strings into components, enters their file names and relative
 * directories, and then sorts the tables; the key list and the filters per length are made from
 * the sorted suffixes, so that order of steps has to stay. The lookups ask a filter first and
 * search the sorted table after it. What they return are views into the index, good as long as its
 * tables are left unchanged.
 */
#include "names/string_index.h"

#include <algorithm>

#include "names/backed_growth.h"
#include "names/hash_steps.h"
#include "names/path_chars.h"
#include "names/single_rule.h"

namespace names {

namespace {

bool isDirectoryLike(std::u16string_view component) {
    return std::all_of(component.begin(), component.end(), isPlainNameUnit);
}

// One filter per length, of a power of two bits, at least 64 and about
// eight per key.
void buildFilters(StringIndex& index) {
    // Takes the suffixes in runs of one length, the upper half of the key. They must be sorted by
    // key, or one length would be split over several entries.
    for (auto first = index.suffixes.begin(); first != index.suffixes.end();) {
        const auto length = static_cast<std::uint32_t>(first->key >> 32);
        auto last = first;
        while (last != index.suffixes.end() && static_cast<std::uint32_t>(last->key >> 32) == length)
            ++last;
        const auto keys = static_cast<std::size_t>(last - first);
        const std::size_t bits = filterBitsFor(keys);
        // The keys of a length follow those of the length before it in keyH0s, without a gap.
        // Repeated keys count once there: if the first length has suffixes with H0 5, 5 and 9,
        // keys is 3 but distinct is 2, so its range is [0, 2) and the next length starts at 2.
        const std::size_t firstKey =
            index.suffixLengths.empty() ? 0 : index.suffixLengths.back().endKey;
        std::size_t distinct = 0;
        for (auto it = first; it != last; ++it)
            distinct += it == first || it->key != (it - 1)->key ? 1 : 0;
        const SuffixLength entry{length, index.filterBits.size(), filterShiftFor(bits), firstKey,
                                 firstKey + distinct};
        // The entry already holds the size from before this growth as its first word, so the words
        // added here belong to this length alone.
        index.filterBits.resize(index.filterBits.size() + bits / 64, 0);
        for (auto it = first; it != last; ++it)
            setFilterBit(index.filterBits.data() + entry.filterWord,
                         static_cast<std::uint32_t>(it->key), entry.filterShift);
        index.suffixLengths.push_back(entry);
        first = last;
    }
}

template <class Pair>
BitFilter filterOfFirsts(const std::vector<Pair>& pairs) {
    // Sized by the pairs, not by their distinct first values; repeated values set the same bit
    // again and leave the filter sparser.
    BitFilter filter = bitFilterFor(pairs.size());
    for (const Pair& pair : pairs) add(filter, pair.first);
    return filter;
}

template <class Pair>
std::span<const Pair> equalFirst(const std::vector<Pair>& sorted,
                                 typename Pair::first_type first) {
    // The comparison ignores the second value, so the 0 is a filler and the range takes in the
    // pairs of all strings with this first value.
    const auto range = std::equal_range(
        sorted.begin(), sorted.end(), Pair{first, 0},
        [](const Pair& a, const Pair& b) { return a.first < b.first; });
    return {range.first, range.second};
}

}  // namespace

std::size_t suffixEnd(const ParsedString& parsed, bool whole) {
    const std::size_t size = parsed.components.size();
    // For "creatures/tux/tux.sprite" read as ending with a file, the directory part ends at 2 and
    // the whole string at 3. A string that names no file ends at its size either way.
    return whole || !parsed.endsWithFile ? size : size - 1;
}

// Strings indexed between two calls of the progress callback.
constexpr std::uint32_t kProgressStrings = 1 << 16;

StringIndex indexStrings(const StringStore& store,
                         const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    // Each string is counted twice, once for cutting it up and once for entering it in the tables.
    const std::uint64_t steps = 2 * std::uint64_t{store.strings.size()};
    StringIndex index;
    // Strings without components keep their place too, so that an index into the store is also an
    // index into this table.
    index.strings = backedTable(store.strings.size(), ParsedString{});
    // A string adds at most one file and one stem, so neither table has to move while it is
    // filled.
    index.files.reserve(store.strings.size());
    index.stems.reserve(store.strings.size());
    backMemory(index.files);
    backMemory(index.stems);
    // The components of all strings first, in one array, and then the
    // strings' views of it, which no growth of the array moves any more.
    std::vector<std::uint32_t> firstComponents(store.strings.size() + 1);
    for (std::uint32_t string = 0; string < store.strings.size(); ++string) {
        if (progress && string % kProgressStrings == 0) progress(string, steps);
        firstComponents[string] = static_cast<std::uint32_t>(index.components.size());
        const std::u16string_view text = textOf(store, store.strings[string]);
        // A component takes a unit and a separator at least.
        reserveBacked(index.components, text.size() / 2 + 1);
        index.strings[string].endsWithFile = appendComponents(text, index.components);
    }
    // The end of the last string, which lets the next loop read string + 1 for each string:
    // strings of 3 and 2 components give 0, 3, 5.
    firstComponents.back() = static_cast<std::uint32_t>(index.components.size());
    for (std::uint32_t string = 0; string < store.strings.size(); ++string) {
        if (progress && string % kProgressStrings == 0) progress(store.strings.size() + string, steps);
        ParsedString& parsed = index.strings[string];
        parsed.components = std::span(index.components)
                                .subspan(firstComponents[string],
                                         firstComponents[string + 1] - firstComponents[string]);
        const auto& components = parsed.components;
        if (components.empty()) continue;
        if (parsed.endsWithFile) {
            parsed.file = components.back();
            // The state is kept before finishHash, because an extension can still be hashed onto
            // it. The files table takes the finished hash, the stems table the open state.
            parsed.fileState = continueHash(kHashStart, parsed.file);
            parsed.takesExtensions = parsed.file.find(u'.') == std::u16string_view::npos;
            index.files.emplace_back(finishHash(parsed.fileState), string);
            if (parsed.takesExtensions) index.stems.emplace_back(parsed.fileState, string);
            const bool eligible = isNameLike(distinguishingPart(NameRole::File, parsed.file));
            index.eligibleFiles += eligible ? 1 : 0;
            index.eligibleStems += eligible && parsed.takesExtensions && components.size() > 1 ? 1 : 0;
            index.nameLikeStems += eligible && parsed.takesExtensions ? 1 : 0;
        }
        // Each suffix of the directory part, and of the whole string: a
        // reference may name a directory; but then only one whose last
        // component is made like a directory name, as most strings are
        // words of running text.
        for (const bool whole : {false, true}) {
            // A string that names no file is left out here because its directory part is already
            // the whole string, and its suffixes would be entered twice.
            if (whole && !(parsed.endsWithFile && isDirectoryLike(components.back())))
                continue;
            const std::size_t last = suffixEnd(parsed, whole);
            // With "a/b/c" ending in a file, the directory part gives "/a/b" and "/b", and the
            // whole string "/a/b/c", "/b/c" and "/c". A lone file name has last = 0 in the first
            // reading and enters nothing.
            for (std::size_t first = 0; first < last; ++first) {
                // Begun from 0 and not from kHashStart, since the base directory's state is
                // brought in later by the caller. The length counts the separator before each
                // component too, as "/a/b" is 4 units: it decides the power of 33 that state is
                // multiplied by.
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
    // Pairs sort by hash and then by string, so strings sharing a hash come out in the store's
    // order.
    std::sort(index.files.begin(), index.files.end());
    std::sort(index.stems.begin(), index.stems.end());
    index.fileFilter = filterOfFirsts(index.files);
    index.stemFilter = filterOfFirsts(index.stems);
    // Sorted by the key alone, so the order among suffixes with equal keys is not fixed.
    std::sort(index.suffixes.begin(), index.suffixes.end(),
              [](const SuffixKey& a, const SuffixKey& b) { return a.key < b.key; });
    // Each distinct key adds its H0 once, at its first appearance. As the suffixes are sorted by
    // now, keyH0s comes out by length and H0, the order in which buildFilters counts its ranges.
    for (const SuffixKey& suffix : index.suffixes)
        if (insert(index.suffixKeys, suffix.key))
            index.keyH0s.push_back(static_cast<std::uint32_t>(suffix.key));
    buildFilters(index);
    return index;
}

std::span<const SuffixKey> suffixesWithKey(const StringIndex& index, const SuffixLength& length,
                                           std::uint32_t h0) {
    // A clear bit proves that no suffix has this key. A set bit may come from another key, so the
    // exact set is asked next, and the binary search runs just for keys that exist.
    if (!filterBitSet(index.filterBits.data() + length.filterWord, h0, length.filterShift))
        return {};
    const std::uint64_t key = suffixKey(length.length, h0);
    if (!contains(index.suffixKeys, key)) return {};
    const auto range = std::equal_range(
        index.suffixes.begin(), index.suffixes.end(), SuffixKey{key, 0, 0, false},
        [](const SuffixKey& a, const SuffixKey& b) { return a.key < b.key; });
    return {range.first, range.second};
}

std::span<const std::pair<NameHash, std::uint32_t>> filesWithHash(const StringIndex& index,
                                                                  NameHash hash) {
    // The filter can let a hash through that no file has; the search then gives an empty range.
    if (!mayHold(index.fileFilter, hash)) return {};
    return equalFirst(index.files, hash);
}

std::span<const std::pair<std::uint32_t, std::uint32_t>> stemsWithState(const StringIndex& index,
                                                                        std::uint32_t state) {
    // The state must be the one before finishHash, as the table was filled with it.
    if (!mayHold(index.stemFilter, state)) return {};
    return equalFirst(index.stems, state);
}

}  // namespace names
