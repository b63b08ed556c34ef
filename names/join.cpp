/*
 * Finds the prefix and suffix pairs whose joined text hashes to one of the targets, without
 * building that text: the joined state is prefix.state * 33^length + h0, modulo 2^32. The three
 * joins solve this equation from different sides: one hashes each pair, one solves for h0, one
 * solves for the prefix state. cheapestPlan picks among them by the estimates of planCost, and
 * joinMatching runs the plan it is given. The joins sort copies, so the caller's spans keep their
 * order.
 */
#include "names/join.h"

#include <algorithm>
#include <bit>

#include "names/bit_filter.h"
#include "names/flat_set.h"
#include "names/hash_steps.h"

namespace names {

namespace {

// Tells progress of step done of total some 64 times in all.
void tellEvery(const JoinProgress& progress, std::uint64_t done, std::uint64_t total) {
    // The lower bound of 1 keeps the modulus off zero for totals under 64, where every step is
    // told. A total of 1000 gives an interval of 15 and 67 calls, the first at done = 0. The total
    // itself is not told as done.
    if (progress && done % std::max<std::uint64_t>(1, total / 64) == 0) progress(done, total);
}

// Costs one lookup per pair however many targets there are, since the targets go into a set first.
void joinDirect(std::span<const JoinPrefix> prefixes, std::span<const JoinSuffix> suffixes,
                std::span<const NameHash> targets, std::vector<JoinMatch>& matches,
                const JoinProgress& progress) {
    FlatSet wanted;
    for (const NameHash target : targets) insert(wanted, target);
    // 33^length depends on the suffix alone, so it is computed once here and not again for each
    // prefix.
    std::vector<std::uint32_t> powers(suffixes.size());
    for (std::size_t i = 0; i < suffixes.size(); ++i) powers[i] = powerOf33(suffixes[i].length);
    for (std::size_t at = 0; at < prefixes.size(); ++at) {
        tellEvery(progress, at, prefixes.size());
        const JoinPrefix& prefix = prefixes[at];
        for (std::size_t i = 0; i < suffixes.size(); ++i) {
            // The set holds stored hashes, so the state must be finished before the lookup: a
            // joined state of 0 has to be found as 1.
            const NameHash hash = finishHash(prefix.state * powers[i] + suffixes[i].h0);
            if (contains(wanted, hash)) matches.push_back({prefix.id, suffixes[i].id, hash});
        }
    }
}

// Solves for the suffix: h0 = state - prefix.state * 33^length. The product depends on the length,
// hence one pass over the prefixes per distinct length.
void joinByPrefix(std::span<const JoinPrefix> prefixes, std::span<const JoinSuffix> suffixes,
                  std::span<const NameHash> targets, std::vector<JoinMatch>& matches,
                  const JoinProgress& progress) {
    // (length, H0, id), sorted: one run per length, searched by H0.
    std::vector<JoinSuffix> byLength(suffixes.begin(), suffixes.end());
    std::sort(byLength.begin(), byLength.end(), [](const JoinSuffix& a, const JoinSuffix& b) {
        return a.length != b.length ? a.length < b.length : a.h0 < b.h0;
    });
    // Matches the two outer loops below, so that step runs on across lengths and the progress
    // covers the whole join.
    const std::uint64_t steps = std::uint64_t{distinctLengths(suffixes)} * prefixes.size();
    std::uint64_t step = 0;
    for (auto first = byLength.begin(); first != byLength.end();) {
        auto last = first;
        while (last != byLength.end() && last->length == first->length) ++last;
        BitFilter filter = bitFilterFor(static_cast<std::size_t>(last - first));
        for (auto it = first; it != last; ++it) add(filter, it->h0);
        const std::uint32_t power = powerOf33(first->length);
        for (const JoinPrefix& prefix : prefixes) {
            tellEvery(progress, step++, steps);
            const std::uint32_t shifted = prefix.state * power;
            for (const NameHash target : targets)
                for (const std::uint32_t state : statesFinishingAs(target)) {
                    // Unsigned wrap-around is the arithmetic modulo 2^32 needed here. With prefix
                    // state 2, length 1 and target 163, shifted is 66 and the h0 sought is 97.
                    const JoinSuffix wanted{state - shifted, first->length, 0};
                    if (!mayHold(filter, wanted.h0)) continue;
                    // Comparing h0 alone is enough because first to last holds a single length,
                    // sorted by h0.
                    auto it = std::lower_bound(first, last, wanted,
                                               [](const JoinSuffix& a, const JoinSuffix& b) {
                                                   return a.h0 < b.h0;
                                               });
                    // Different suffixes may share length and h0; each one gives its own match.
                    for (; it != last && it->h0 == wanted.h0; ++it)
                        matches.push_back({prefix.id, it->id, target});
                }
        }
        first = last;
    }
}

// Solves for the prefix by undoing the suffix: state = (final - h0) * 33^-length. No grouping by
// length is needed, as each suffix brings its own inverse.
void joinBySuffix(std::span<const JoinPrefix> prefixes, std::span<const JoinSuffix> suffixes,
                  std::span<const NameHash> targets, std::vector<JoinMatch>& matches,
                  const JoinProgress& progress) {
    std::vector<JoinPrefix> byState(prefixes.begin(), prefixes.end());
    std::sort(byState.begin(), byState.end(),
              [](const JoinPrefix& a, const JoinPrefix& b) { return a.state < b.state; });
    BitFilter filter = bitFilterFor(byState.size());
    for (const JoinPrefix& prefix : byState) add(filter, prefix.state);
    for (std::size_t at = 0; at < suffixes.size(); ++at) {
        tellEvery(progress, at, suffixes.size());
        const JoinSuffix& suffix = suffixes[at];
        const std::uint32_t inverse = inversePowerOf33(suffix.length);
        for (const NameHash target : targets)
            for (const std::uint32_t state : statesFinishingAs(target)) {
                // With target 163, h0 97 and length 1 this is 66 times the inverse of 33, which is
                // 2. The division is exact for every value because 33 is odd.
                const std::uint32_t needed = (state - suffix.h0) * inverse;
                // Passing the filter is no proof of a match; the search below compares the exact
                // state.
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
        // bit_width stands in for the logarithm: n = 1000 counts as 1000 * 10, and n = 0 costs
        // nothing.
        return std::uint64_t{n} * static_cast<std::uint64_t>(std::bit_width(n));
    };
    switch (plan) {
        case JoinPlan::Direct:
            // A pair hashed and looked up takes about four times a step of
            // the others (measured with names_guess_benchmark).
            return 4 * std::uint64_t{prefixes} * suffixes;
        case JoinPlan::ByPrefix:
            // One search per prefix, distinct length and target. The second state tried for target
            // 1 is not counted.
            return sorting(suffixes) + std::uint64_t{prefixes} * suffixLengths * targets;
        case JoinPlan::BySuffix:
            return sorting(prefixes) + std::uint64_t{suffixes} * targets;
    }
    return 0;
}

// For 1000 prefixes, 10 suffixes of 2 lengths and 5 targets the costs are 40000 direct, 40 + 10000
// by prefix and 10000 + 50 by suffix, so ByPrefix wins. On a tie the plan tried earlier stays,
// Direct first.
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
    // unique drops only neighbouring repeats, so the sort has to come first. No suffixes give 0.
    return static_cast<std::size_t>(std::unique(lengths.begin(), lengths.end()) - lengths.begin());
}

// The order of the matches depends on the plan: grouped by prefix, by suffix length and then
// prefix, or by suffix.
std::vector<JoinMatch> joinMatching(std::span<const JoinPrefix> prefixes,
                                    std::span<const JoinSuffix> suffixes,
                                    std::span<const NameHash> targets, JoinPlan plan,
                                    const JoinProgress& progress) {
    std::vector<JoinMatch> matches;
    switch (plan) {
        case JoinPlan::Direct:
            joinDirect(prefixes, suffixes, targets, matches, progress);
            break;
        case JoinPlan::ByPrefix:
            joinByPrefix(prefixes, suffixes, targets, matches, progress);
            break;
        case JoinPlan::BySuffix:
            joinBySuffix(prefixes, suffixes, targets, matches, progress);
            break;
    }
    return matches;
}

}  // namespace names
