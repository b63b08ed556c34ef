// The strings of the source being read, each counted once before the
// store sees it. Most strings of a source are repeats of a few (the tags
// and keywords of a text); this table is small enough to stay in the
// processor's cache, where the store's tables, of every source, do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "names/harvest.h"
#include "names/string_store.h"

namespace names {

// Distinct strings counted before they go to the store: its tables then
// stay within the cache's reach. Large sources are passed on in parts.
inline constexpr std::size_t kMaxSourceStrings = std::size_t{1} << 14;

struct SourceStrings {
    std::u16string units;
    std::vector<CountedString> strings;  // in the order first seen
    // Index + 1 into strings, 0 for none: linear probing, at most half full.
    std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(256, 0);
};

// One occurrence of text.
void countString(SourceStrings& counted, std::u16string_view text);

inline bool isFull(const SourceStrings& counted) {
    return counted.strings.size() >= kMaxSourceStrings;
}

// Empties the table for the next source or part; its room stays.
void clearCounted(SourceStrings& counted);

// Counts the strings harvested as the search keeps them: each trimmed of
// spaces and dots at its ends, those with no letter left out, and one with
// spaces word by word (and whole as well when it is short). Whenever
// counted is full, calls whenFull, which must empty it.
void countHarvested(SourceStrings& counted, const HarvestOutput& harvested,
                    const std::function<void(SourceStrings&)>& whenFull);

}  // namespace names
