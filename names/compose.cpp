#include "names/compose.h"

#include <algorithm>
#include <bit>

#include "names/hash_steps.h"

namespace names {

namespace {

WordSteps stepsOf(std::u16string_view word) {
    const std::size_t length = word.size() + 1;
    return {powerOf33(length), inversePowerOf33(length),
            continueHash(stepHash(0, u'/'), word)};
}

// Most states looked up are no parent's: the filter answers those here,
// and only the rest are searched.
void lookUpFurther(ComposeSearch& search, std::uint32_t state, ComposedMatch match);

// A key whose filter bit lies apart from the state's own.
inline std::uint32_t secondFilterKey(std::uint32_t state) {
    return std::rotl(state, 16) ^ 0x5BD1E995u;
}

inline void lookUp(ComposeSearch& search, std::uint32_t state, const ComposedMatch& match) {
    if (mayHold(search.parentFilter, state) &&
        mayHold(search.secondParentFilter, secondFilterKey(state)))
        lookUpFurther(search, state, match);
}

void lookUpFurther(ComposeSearch& search, std::uint32_t state, ComposedMatch match) {
    const std::size_t bucket = search.bucketShift == 32 ? 0 : state >> search.bucketShift;
    const auto end = search.parents.begin() + search.parentBuckets[bucket + 1];
    auto it = search.parents.begin() + search.parentBuckets[bucket];
    while (it != end && it->state < state) ++it;
    for (; it != end && it->state == state; ++it) {
        match.words[match.depth] = it->last;
        match.hash = it->hash;
        ++match.depth;
        search.matches.push_back(match);
        --match.depth;
    }
}

}  // namespace

ComposeSearch startComposing(std::span<const std::u16string> words,
                             std::span<const NameHash> targets, std::size_t maxParents) {
    ComposeSearch search;
    for (const std::u16string& word : words) search.steps.push_back(stepsOf(word));
    std::size_t targetStates = 0;
    for (const NameHash target : targets) targetStates += statesFinishingAs(target).count;
    search.lastWords =
        targetStates == 0 ? 0 : std::min(words.size(), maxParents / targetStates);
    search.limitReached = search.lastWords < words.size();
    for (const NameHash target : targets)
        for (const std::uint32_t state : statesFinishingAs(target))
            for (std::uint16_t last = 0; last < search.lastWords; ++last) {
                const WordSteps& steps = search.steps[last];
                search.parents.push_back(
                    {(state - steps.tail) * steps.inversePower, target, last});
            }
    std::sort(search.parents.begin(), search.parents.end());
    // About 32 bits per state: one lookup in 20 or so passes the filter
    // without a match, where 8 bits would let one in 8 through.
    search.parentFilter = bitFilterFor(4 * search.parents.size());
    search.secondParentFilter = bitFilterFor(4 * search.parents.size());
    for (const ParentState& parent : search.parents) {
        add(search.parentFilter, parent.state);
        add(search.secondParentFilter, secondFilterKey(parent.state));
    }
    // About one parent per bucket.
    const unsigned bucketBits = static_cast<unsigned>(
        std::min<std::size_t>(24, std::bit_width(search.parents.size())));
    search.bucketShift = 32 - bucketBits;
    search.parentBuckets.assign((std::size_t{1} << bucketBits) + 1, 0);
    std::size_t at = 0;
    for (std::size_t bucket = 0; bucket < (std::size_t{1} << bucketBits); ++bucket) {
        search.parentBuckets[bucket] = static_cast<std::uint32_t>(at);
        while (at < search.parents.size() &&
               (search.bucketShift == 32 ? 0 : search.parents[at].state >> search.bucketShift) ==
                   bucket)
            ++at;
    }
    search.parentBuckets.back() = static_cast<std::uint32_t>(search.parents.size());
    search.work = search.parents.size();
    return search;
}

bool composeBelow(ComposeSearch& search, std::uint32_t base, std::uint32_t state,
                  std::uint64_t work) {
    const std::uint64_t words = search.steps.size();
    if (search.lastWords == 0) return true;
    if (search.work + 1 + words > work) {
        search.limitReached = true;
        return false;
    }
    // Second words, the most frequent first, as the work left allows.
    const std::uint64_t seconds = std::min(words, (work - search.work - 1 - words) / std::max<std::uint64_t>(1, words));
    if (seconds < words) search.limitReached = true;
    lookUp(search, state, {base, {}, 0, 0});
    for (std::uint16_t first = 0; first < words; ++first) {
        const WordSteps& one = search.steps[first];
        const std::uint32_t below = state * one.power + one.tail;
        lookUp(search, below, {base, {first, 0, 0}, 1, 0});
        for (std::uint16_t second = 0; second < seconds; ++second) {
            const WordSteps& two = search.steps[second];
            lookUp(search, below * two.power + two.tail, {base, {first, second, 0}, 2, 0});
        }
    }
    search.tried[0] += search.lastWords;
    search.tried[1] += words * search.lastWords;
    search.tried[2] += words * seconds * search.lastWords;
    search.composedParents[0] += words;
    search.composedParents[1] += words * seconds;
    search.work += 1 + words + words * seconds;
    return true;
}

std::u16string composedText(std::u16string_view baseText, std::span<const std::u16string> words,
                            const ComposedMatch& match) {
    std::u16string text(baseText);
    for (std::size_t i = 0; i < match.depth; ++i) {
        text += u'/';
        text += words[match.words[i]];
    }
    return text;
}

}  // namespace names
