#include "names/join.h"

#include <algorithm>
#include <array>
#include <bit>

#include "names/flat_set.h"
#include "names/hash_steps.h"

namespace names {

namespace {

// The states a stored hash can be the finish of: itself, and for 1 also 0.
std::size_t statesFinishingAs(NameHash hash, std::array<std::uint32_t, 2>& states) {
    states[0] = hash;
    states[1] = 0;
    return hash == 1 ? 2 : 1;
}

// A bit per value of a hash of a 32-bit key, about eight bits per key: most
// lookups miss, and the filter answers them without a search.
struct Filter {
    std::vector<std::uint64_t> words;
    unsigned shift = 0;
};

Filter filterOf(std::size_t keys) {
    const std::size_t bits = std::max<std::size_t>(64, std::bit_ceil(8 * keys));
    return {std::vector<std::uint64_t>(bits / 64, 0),
            64 - static_cast<unsigned>(std::countr_zero(bits))};
}

std::uint64_t bitOf(const Filter& filter, std::uint32_t key) {
    return (std::uint64_t{key} * 0x9E3779B97F4A7C15u) >> filter.shift;
}

void add(Filter& filter, std::uint32_t key) {
    const std::uint64_t bit = bitOf(filter, key);
    filter.words[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool mayHold(const Filter& filter, std::uint32_t key) {
    const std::uint64_t bit = bitOf(filter, key);
    return (filter.words[bit / 64] >> (bit % 64) & 1) != 0;
}

std::uint32_t inversePowerOf33(std::size_t n) {
    std::uint32_t result = 1;
    for (std::size_t i = 0; i < n; ++i) result *= kInverseOf33;
    return result;
}

void joinDirect(std::span<const JoinPrefix> prefixes, std::span<const JoinSuffix> suffixes,
                std::span<const NameHash> targets, std::vector<JoinMatch>& matches) {
    FlatSet wanted;
    for (const NameHash target : targets) insert(wanted, target);
    std::vector<std::uint32_t> powers(suffixes.size());
    for (std::size_t i = 0; i < suffixes.size(); ++i) powers[i] = powerOf33(suffixes[i].length);
    for (const JoinPrefix& prefix : prefixes)
        for (std::size_t i = 0; i < suffixes.size(); ++i) {
            const NameHash hash = finishHash(prefix.state * powers[i] + suffixes[i].h0);
            if (contains(wanted, hash)) matches.push_back({prefix.id, suffixes[i].id, hash});
        }
}

void joinByPrefix(std::span<const JoinPrefix> prefixes, std::span<const JoinSuffix> suffixes,
                  std::span<const NameHash> targets, std::vector<JoinMatch>& matches) {
    // (length, H0, id), sorted: one run per length, searched by H0.
    std::vector<JoinSuffix> byLength(suffixes.begin(), suffixes.end());
    std::sort(byLength.begin(), byLength.end(), [](const JoinSuffix& a, const JoinSuffix& b) {
        return a.length != b.length ? a.length < b.length : a.h0 < b.h0;
    });
    std::array<std::uint32_t, 2> states{};
    for (auto first = byLength.begin(); first != byLength.end();) {
        auto last = first;
        while (last != byLength.end() && last->length == first->length) ++last;
        Filter filter = filterOf(static_cast<std::size_t>(last - first));
        for (auto it = first; it != last; ++it) add(filter, it->h0);
        const std::uint32_t power = powerOf33(first->length);
        for (const JoinPrefix& prefix : prefixes) {
            const std::uint32_t shifted = prefix.state * power;
            for (const NameHash target : targets)
                for (std::size_t s = 0, n = statesFinishingAs(target, states); s < n; ++s) {
                    const JoinSuffix wanted{states[s] - shifted, first->length, 0};
                    if (!mayHold(filter, wanted.h0)) continue;
                    auto it = std::lower_bound(first, last, wanted,
                                               [](const JoinSuffix& a, const JoinSuffix& b) {
                                                   return a.h0 < b.h0;
                                               });
                    for (; it != last && it->h0 == wanted.h0; ++it)
                        matches.push_back({prefix.id, it->id, target});
                }
        }
        first = last;
    }
}

void joinBySuffix(std::span<const JoinPrefix> prefixes, std::span<const JoinSuffix> suffixes,
                  std::span<const NameHash> targets, std::vector<JoinMatch>& matches) {
    std::vector<JoinPrefix> byState(prefixes.begin(), prefixes.end());
    std::sort(byState.begin(), byState.end(),
              [](const JoinPrefix& a, const JoinPrefix& b) { return a.state < b.state; });
    Filter filter = filterOf(byState.size());
    for (const JoinPrefix& prefix : byState) add(filter, prefix.state);
    std::array<std::uint32_t, 2> states{};
    for (const JoinSuffix& suffix : suffixes) {
        const std::uint32_t inverse = inversePowerOf33(suffix.length);
        for (const NameHash target : targets)
            for (std::size_t s = 0, n = statesFinishingAs(target, states); s < n; ++s) {
                const std::uint32_t needed = (states[s] - suffix.h0) * inverse;
                if (!mayHold(filter, needed)) continue;
                auto it = std::lower_bound(
                    byState.begin(), byState.end(), JoinPrefix{needed, 0},
                    [](const JoinPrefix& a, const JoinPrefix& b) { return a.state < b.state; });
                for (; it != byState.end() && it->state == needed; ++it)
                    matches.push_back({it->id, suffix.id, target});
            }
    }
}

}  // namespace

std::uint64_t planCost(JoinPlan plan, std::size_t prefixes, std::size_t suffixes,
                       std::size_t suffixLengths, std::size_t targets) {
    // Sorting the side that is searched counts too: n log n.
    auto sorting = [](std::size_t n) {
        return std::uint64_t{n} * static_cast<std::uint64_t>(std::bit_width(n));
    };
    switch (plan) {
        case JoinPlan::Direct:
            // A pair hashed and looked up takes about four times a step of
            // the others (measured with names_guess_benchmark).
            return 4 * std::uint64_t{prefixes} * suffixes;
        case JoinPlan::ByPrefix:
            return sorting(suffixes) + std::uint64_t{prefixes} * suffixLengths * targets;
        case JoinPlan::BySuffix:
            return sorting(prefixes) + std::uint64_t{suffixes} * targets;
    }
    return 0;
}

JoinPlan cheapestPlan(std::size_t prefixes, std::size_t suffixes, std::size_t suffixLengths,
                      std::size_t targets) {
    JoinPlan best = JoinPlan::Direct;
    for (const JoinPlan plan : {JoinPlan::ByPrefix, JoinPlan::BySuffix})
        if (planCost(plan, prefixes, suffixes, suffixLengths, targets) <
            planCost(best, prefixes, suffixes, suffixLengths, targets))
            best = plan;
    return best;
}

std::size_t distinctLengths(std::span<const JoinSuffix> suffixes) {
    std::vector<std::uint32_t> lengths;
    for (const JoinSuffix& suffix : suffixes) lengths.push_back(suffix.length);
    std::sort(lengths.begin(), lengths.end());
    return static_cast<std::size_t>(std::unique(lengths.begin(), lengths.end()) - lengths.begin());
}

std::vector<JoinMatch> joinMatching(std::span<const JoinPrefix> prefixes,
                                    std::span<const JoinSuffix> suffixes,
                                    std::span<const NameHash> targets, JoinPlan plan) {
    std::vector<JoinMatch> matches;
    switch (plan) {
        case JoinPlan::Direct:
            joinDirect(prefixes, suffixes, targets, matches);
            break;
        case JoinPlan::ByPrefix:
            joinByPrefix(prefixes, suffixes, targets, matches);
            break;
        case JoinPlan::BySuffix:
            joinBySuffix(prefixes, suffixes, targets, matches);
            break;
    }
    return matches;
}

}  // namespace names
