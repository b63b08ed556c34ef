#include "names/string_store.h"

#include <algorithm>
#include <array>
#include <bit>

#include "names/backed_growth.h"

namespace names {

namespace {

// The top bits of a multiplicative hash: the low bits of FNV over ASCII
// units are poorly mixed.
std::size_t slotFor(const StringStore& store, std::uint32_t textHash) {
    const auto bits = static_cast<unsigned>(std::countr_zero(store.slots.size()));
    return static_cast<std::size_t>((textHash * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

std::uint64_t slotValue(std::uint32_t textHash, std::size_t index) {
    return std::uint64_t{textHash} << 32 | (index + 1);
}

void growSlots(StringStore& store) {
    store.slots = backedTable<std::uint64_t>(store.slots.empty() ? 1024 : 2 * store.slots.size(), 0);
    for (std::size_t index = 0; index < store.strings.size(); ++index) {
        std::size_t slot = slotFor(store, store.strings[index].textHash);
        while (store.slots[slot] != 0) slot = (slot + 1) & (store.slots.size() - 1);
        store.slots[slot] = slotValue(store.strings[index].textHash, index);
    }
}

// occurrences more of text, whose hash is textHash.
void keepOne(StringStore& store, std::u16string_view text, std::uint32_t textHash,
             std::uint32_t occurrences, std::optional<NameHash> sourceDir) {
    std::size_t slot = slotFor(store, textHash);
    for (; store.slots[slot] != 0; slot = (slot + 1) & (store.slots.size() - 1)) {
        if (store.slots[slot] >> 32 != textHash) continue;
        const std::uint32_t index = static_cast<std::uint32_t>(store.slots[slot]) - 1;
        KeptString& kept = store.strings[index];
        if (textOf(store, kept) != text) continue;
        kept.occurrences += occurrences;
        if (sourceDir && kept.entryOrder == 0) kept.entryOrder = ++store.entryStrings;
        // A source not seen before grows the set: only below the cap.
        if (sourceDir && !store.capReached &&
            !(kept.hasLastSource && kept.lastSource == *sourceDir)) {
            kept.lastSource = *sourceDir;
            kept.hasLastSource = true;
            insert(store.sources, std::uint64_t{index} << 32 | *sourceDir);
            store.capReached = storeBytes(store) > store.capBytes;
        }
        return;
    }
    if (store.capReached) {
        store.stringsNotKept += occurrences;
        return;
    }
    const auto index = static_cast<std::uint32_t>(store.strings.size());
    reserveBacked(store.strings, 1);
    reserveBacked(store.text, text.size());
    store.strings.push_back({store.text.size(), static_cast<std::uint32_t>(text.size()), textHash,
                             occurrences, sourceDir.value_or(0), sourceDir.has_value(),
                             sourceDir ? ++store.entryStrings : 0, store.currentSource});
    store.text.append(text);
    store.slots[slot] = slotValue(textHash, index);
    if (sourceDir) insert(store.sources, std::uint64_t{index} << 32 | *sourceDir);
    if (2 * store.strings.size() > store.slots.size()) growSlots(store);
    store.capReached = storeBytes(store) > store.capBytes;
}

// The string a slot chain most likely holds text in (the first of its
// hash), or none: only a guess for what to fetch early.
std::optional<std::uint32_t> likelyIndex(const StringStore& store, std::uint32_t textHash) {
    for (std::size_t slot = slotFor(store, textHash); store.slots[slot] != 0;
         slot = (slot + 1) & (store.slots.size() - 1))
        if (store.slots[slot] >> 32 == textHash)
            return static_cast<std::uint32_t>(store.slots[slot]) - 1;
    return std::nullopt;
}

void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Strings asked for ahead at a time: enough misses in flight to overlap,
// few enough that what they fetch is still in the cache when it is used.
constexpr std::size_t kAhead = 16;

}  // namespace

std::uint32_t hashUnits(std::u16string_view text) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the units
    for (const char16_t unit : text) hash = (hash ^ unit) * 16777619u;
    return hash;
}

StringStore emptyStore(std::size_t capBytes) {
    StringStore store;
    store.capBytes = capBytes;
    growSlots(store);
    return store;
}

std::size_t storeBytes(const StringStore& store) {
    return store.text.capacity() * sizeof(char16_t) +
           store.strings.capacity() * sizeof(KeptString) +
           store.slots.capacity() * sizeof(std::uint64_t) +
           store.sources.slots.capacity() * sizeof(std::uint64_t);
}

void keepString(StringStore& store, std::u16string_view text, std::optional<NameHash> sourceDir) {
    keepOne(store, text, hashUnits(text), 1, sourceDir);
}

void keepCounted(StringStore& store, std::u16string_view units,
                 std::span<const CountedString> strings, std::optional<NameHash> sourceDir) {
    // In steps of kAhead: the slots first, then the strings they point at,
    // then those strings' text and source records, then the real work,
    // which the fetches only speed up.
    std::array<std::optional<std::uint32_t>, kAhead> likely{};
    for (std::size_t first = 0; first < strings.size(); first += kAhead) {
        const std::span<const CountedString> step =
            strings.subspan(first, std::min(kAhead, strings.size() - first));
        for (const CountedString& counted : step)
            prefetch(&store.slots[slotFor(store, counted.textHash)]);
        for (std::size_t i = 0; i < step.size(); ++i) {
            likely[i] = likelyIndex(store, step[i].textHash);
            if (likely[i]) prefetch(&store.strings[*likely[i]]);
        }
        for (std::size_t i = 0; i < step.size(); ++i) {
            if (!likely[i]) continue;
            const KeptString& kept = store.strings[*likely[i]];
            prefetch(store.text.data() + kept.offset);
            if (sourceDir && !store.sources.slots.empty())
                prefetch(&store.sources.slots[slotOf(
                    store.sources, std::uint64_t{*likely[i]} << 32 | *sourceDir)]);
        }
        for (const CountedString& counted : step)
            keepOne(store, units.substr(counted.offset, counted.length), counted.textHash,
                    counted.occurrences, sourceDir);
    }
}

}  // namespace names
