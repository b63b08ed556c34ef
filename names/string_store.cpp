#include "names/string_store.h"

#include <bit>

namespace names {

namespace {

std::uint32_t hashUnits(std::u16string_view text) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the units
    for (const char16_t unit : text) hash = (hash ^ unit) * 16777619u;
    return hash;
}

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
    store.slots.assign(store.slots.empty() ? 1024 : 2 * store.slots.size(), 0);
    for (std::size_t index = 0; index < store.strings.size(); ++index) {
        std::size_t slot = slotFor(store, store.strings[index].textHash);
        while (store.slots[slot] != 0) slot = (slot + 1) & (store.slots.size() - 1);
        store.slots[slot] = slotValue(store.strings[index].textHash, index);
    }
}

}  // namespace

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
    const std::uint32_t textHash = hashUnits(text);
    std::size_t slot = slotFor(store, textHash);
    for (; store.slots[slot] != 0; slot = (slot + 1) & (store.slots.size() - 1)) {
        if (store.slots[slot] >> 32 != textHash) continue;
        const std::uint32_t index = static_cast<std::uint32_t>(store.slots[slot]) - 1;
        KeptString& kept = store.strings[index];
        if (textOf(store, kept) != text) continue;
        ++kept.occurrences;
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
    if (store.capReached) return;
    const auto index = static_cast<std::uint32_t>(store.strings.size());
    store.strings.push_back({store.text.size(), static_cast<std::uint32_t>(text.size()), textHash, 1,
                             sourceDir.value_or(0), sourceDir.has_value()});
    store.text.append(text);
    store.slots[slot] = slotValue(textHash, index);
    if (sourceDir) insert(store.sources, std::uint64_t{index} << 32 | *sourceDir);
    if (2 * store.strings.size() > store.slots.size()) growSlots(store);
    store.capReached = storeBytes(store) > store.capBytes;
}

}  // namespace names
