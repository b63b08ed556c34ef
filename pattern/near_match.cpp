/*
 * Runs the compiled pattern over a path while counting edits. For each step it holds the fewest
 * edits that lead there, and nearestMatch carries these counts forward one code point at a time:
 * next and swapNext are filled from cost and swapCost, spread settles the moves that read nothing,
 * then the buffers trade places. The count at the last step, Accept, is offered as a match at
 * separators and at the path's end.
 */
#include "pattern/near_match.h"

#include <algorithm>

namespace pattern {

namespace {

using Kind = PatternStep::Kind;

bool readsUnit(const PatternStep& step) {
    return step.kind != Kind::Split && step.kind != Kind::Accept;
}

// Edit counts are kept below beyond; beyond itself means out of reach.
void lower(std::uint8_t& slot, int value) {
    // Callers pass at most beyond, which is at most 255, so the narrowing loses nothing.
    if (value < slot) slot = static_cast<std::uint8_t>(value);
}

// Every step reached without reading a unit: through a split for nothing,
// or past a step whose unit the path lacks for one edit. Loops lead back,
// so this goes round until nothing changes.
void spread(const PathPattern& pattern, std::vector<std::uint8_t>& cost, int beyond,
            std::uint64_t& work) {
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t s = 0; s < pattern.steps.size(); ++s) {
            const int edits = cost[s];
            if (edits >= beyond) continue;
            const PatternStep& step = pattern.steps[s];
            const auto reach = [&](std::size_t to, int value) {
                // Only a strictly lower count is a change, so a loop of splits, which comes back
                // at the same count, cannot keep the rounds going.
                if (value < beyond && value < cost[to]) {
                    cost[to] = static_cast<std::uint8_t>(value);
                    changed = true;
                }
            };
            if (step.kind == Kind::Split) {
                reach(step.next, edits);
                reach(step.alternative, edits);
            } else if (readsUnit(step)) {
                reach(step.next, edits + 1);
            }
        }
        work += pattern.steps.size();
    }
}

bool anyBelow(const std::vector<std::uint8_t>& cost, int beyond) {
    return std::any_of(cost.begin(), cost.end(), [&](std::uint8_t edits) { return edits < beyond; });
}

}  // namespace

std::optional<NearMatch> nearestMatch(const PathPattern& pattern, std::u16string_view path,
                                      PathKind kind, std::size_t most, NearScratch& scratch) {
    if (pattern.steps.empty() || path.empty()) return std::nullopt;
    const std::vector<PatternStep>& steps = pattern.steps;
    const std::size_t count = steps.size();
    const std::size_t accept = count - 1;
    // At most 255, so that beyond fits the one-byte counts: most 2 gives 3, most 300 gives 255.
    const int beyond = static_cast<int>(std::min<std::size_t>(most, 254)) + 1;
    auto& [cost, next, swapCost, swapNext, work] = scratch;
    cost.assign(count, static_cast<std::uint8_t>(beyond));
    swapCost.assign(count, static_cast<std::uint8_t>(beyond));
    cost[0] = 0;
    // The path may lack the pattern's first units, so later steps have a count before anything is
    // read. work is added to, not reset, and so runs on over calls sharing scratch.
    spread(pattern, cost, beyond, work);

    std::optional<NearMatch> best;
    const auto offer = [&](int edits, std::size_t length) {
        // Strictly fewer, so that of equal matches the one offered first, the shortest, stays.
        if (edits < beyond && (!best || static_cast<std::size_t>(edits) < best->edits))
            best = NearMatch{static_cast<std::size_t>(edits), length};
    };
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t start = i;
        const char32_t unit = nextCodePoint(path, i);
        const bool separator = unit == U'/' || (pattern.backslashSeparates && unit == U'\\');
        // What lies before a separator is a directory the path is in.
        if (separator && start > 0) offer(cost[accept], start);
        next.assign(count, static_cast<std::uint8_t>(beyond));
        swapNext.assign(count, static_cast<std::uint8_t>(beyond));
        for (std::size_t s = 0; s < count; ++s) {
            const PatternStep& step = steps[s];
            // A swap begun at s ends with the unit s reads.
            if (swapCost[s] < beyond && stepAdvances(step, unit, separator))
                lower(next[steps[step.next].next], swapCost[s] + 1);
            const int edits = cost[s];
            if (edits >= beyond) continue;
            lower(next[s], edits + 1);  // a unit the pattern lacks
            if (!readsUnit(step)) continue;
            // The step takes the unit as it is for nothing, or as a changed one for one edit.
            lower(next[step.next], stepAdvances(step, unit, separator) ? edits : edits + 1);
            // The unit of the step after s first: a swap begins.
            const PatternStep& following = steps[step.next];
            // The edit is charged when the swap ends. swapNext is not spread, as the very next
            // unit must end it.
            if (readsUnit(following) && stepAdvances(following, unit, separator))
                lower(swapNext[s], edits);
        }
        work += count;
        spread(pattern, next, beyond, work);
        cost.swap(next);
        swapCost.swap(swapNext);
        // Counts never fall as the path goes on, so no later offer could succeed.
        if (!anyBelow(cost, beyond) && !anyBelow(swapCost, beyond)) return best;
    }
    // The extra edit stands for the pattern's trailing separator; it can push the count to beyond,
    // which offer refuses.
    const bool fileForDirectory = pattern.directoriesOnly && kind == PathKind::File;
    offer(cost[accept] + (fileForDirectory ? 1 : 0), path.size());
    return best;
}

std::size_t literalLength(const PathPattern& pattern) {
    // A class counts as one whatever its ranges: "[ab]x*" gives 2.
    return static_cast<std::size_t>(
        std::count_if(pattern.steps.begin(), pattern.steps.end(), [](const PatternStep& step) {
            return step.kind == Kind::Unit || step.kind == Kind::Class;
        }));
}

std::u16string anyDepthText(const PathPattern& pattern) {
    if (!pattern.fromRoot) return {};
    std::u16string_view rest = pattern.text;
    const auto separates = [&](char16_t unit) {
        return unit == u'/' || (pattern.backslashSeparates && unit == u'\\');
    };
    while (!rest.empty() && separates(rest.front())) rest.remove_prefix(1);
    // Text of separators alone, such as "/", leaves nothing to look for at any depth.
    if (rest.empty()) return {};
    return u"**/" + std::u16string(rest);
}

}  // namespace pattern
