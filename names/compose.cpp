#include "names/compose.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "names/hash_steps.h"
#include "names/ordered_parts.h"

namespace names {

namespace {

// First words of a base looked up by one part of the work on threads.
constexpr std::size_t kFirstWordsPerPart = 32;

WordSteps stepsOf(std::u16string_view word) {
    const std::size_t length = word.size() + 1;
    return {powerOf33(length), inversePowerOf33(length),
            continueHash(stepHash(0, u'/'), word)};
}

// Most states looked up are no parent's: the filters answer those here,
// and only the rest are searched.
void lookUpFurther(const ComposeSearch& search, std::uint32_t state, ComposedMatch match,
                   std::vector<ComposedMatch>& into);

// A key whose filter bit lies apart from the state's own.
inline std::uint32_t secondFilterKey(std::uint32_t state) {
    return std::rotl(state, 16) ^ 0x5BD1E995u;
}

inline void lookUp(const ComposeSearch& search, std::uint32_t state, const ComposedMatch& match,
                   std::vector<ComposedMatch>& into) {
    if (mayHold(search.parentFilter, state) &&
        mayHold(search.secondParentFilter, secondFilterKey(state)))
        lookUpFurther(search, state, match, into);
}

void lookUpFurther(const ComposeSearch& search, std::uint32_t state, ComposedMatch match,
                   std::vector<ComposedMatch>& into) {
    const std::size_t bucket = search.bucketShift == 32 ? 0 : state >> search.bucketShift;
    const auto end = search.parents.begin() + search.parentBuckets[bucket + 1];
    auto it = search.parents.begin() + search.parentBuckets[bucket];
    while (it != end && it->state < state) ++it;
    for (; it != end && it->state == state; ++it) {
        match.words[match.depth] = it->last;
        match.hash = it->hash;
        ++match.depth;
        into.push_back(match);
        --match.depth;
    }
}

// Counts a base's work against `work`: the second words it may take, or
// nothing when too little work is left to try it.
std::optional<std::uint64_t> takeWork(ComposeSearch& search, std::uint64_t work) {
    const std::uint64_t words = search.steps.size();
    if (search.work + 1 + words > work) {
        search.limitReached = true;
        return std::nullopt;
    }
    // Second words, the most frequent first, as the work left allows.
    const std::uint64_t seconds = std::min(words, (work - search.work - 1 - words) / std::max<std::uint64_t>(1, words));
    if (seconds < words) search.limitReached = true;
    search.tried[0] += search.lastWords;
    search.tried[1] += words * search.lastWords;
    search.tried[2] += words * seconds * search.lastWords;
    search.composedParents[0] += words;
    search.composedParents[1] += words * seconds;
    search.work += 1 + words + words * seconds;
    return seconds;
}

// The matches of a base with one to three words whose first word is
// one of [firstBegin, firstEnd), the second of the first `seconds` words;
// with the first of them, those of the base and its last word alone.
void lookUpBelow(const ComposeSearch& search, std::uint32_t base, std::uint32_t state,
                 std::uint64_t seconds, std::size_t firstBegin, std::size_t firstEnd,
                 std::vector<ComposedMatch>& into) {
    if (firstBegin == 0) lookUp(search, state, {base, {}, 0, 0}, into);
    for (auto first = static_cast<std::uint16_t>(firstBegin); first < firstEnd; ++first) {
        const WordSteps& one = search.steps[first];
        const std::uint32_t below = state * one.power + one.tail;
        lookUp(search, below, {base, {first, 0, 0}, 1, 0}, into);
        for (std::uint16_t second = 0; second < seconds; ++second) {
            const WordSteps& two = search.steps[second];
            lookUp(search, below * two.power + two.tail, {base, {first, second, 0}, 2, 0}, into);
        }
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
    // Half as many bits: it sees only what the first lets through.
    search.secondParentFilter = bitFilterFor(2 * search.parents.size());
    for (const ParentState& parent : search.parents) {
        add(search.parentFilter, parent.state);
        add(search.secondParentFilter, secondFilterKey(parent.state));
    }
    // About four parents per bucket: a line of the cache or two to read,
    // and a quarter of the memory of one each.
    const unsigned bucketBits = static_cast<unsigned>(
        std::min<std::size_t>(24, std::bit_width(search.parents.size() / 4)));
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
    if (search.lastWords == 0) return true;
    const std::optional<std::uint64_t> seconds = takeWork(search, work);
    if (!seconds) return false;
    lookUpBelow(search, base, state, *seconds, 0, search.steps.size(), search.matches);
    return true;
}

std::size_t composeBelowEach(ComposeSearch& search, std::span<const BaseToCompose> bases,
                             std::uint64_t work, unsigned jobs) {
    if (search.lastWords == 0) return bases.size();
    // The work is counted base by base first, as one thread would.
    std::vector<std::uint64_t> seconds;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const std::optional<std::uint64_t> taken = takeWork(search, work);
        if (!taken) break;
        seconds.push_back(*taken);
    }
    // A part is a base with some of its first words: the search often
    // has a base or two only.
    const std::size_t words = search.steps.size();
    const std::size_t partsPerBase = (words + kFirstWordsPerPart - 1) / kFirstWordsPerPart;
    appendInOrder(
        seconds.size() * partsPerBase, jobs, search.matches,
        [&](std::size_t part, std::vector<ComposedMatch>& into) {
            const std::size_t i = part / partsPerBase;
            const std::size_t begin = part % partsPerBase * kFirstWordsPerPart;
            lookUpBelow(search, bases[i].base, bases[i].state, seconds[i], begin,
                        std::min(words, begin + kFirstWordsPerPart), into);
        },
        [](std::size_t) {});
    return seconds.size();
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
