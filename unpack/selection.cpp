/*
 * Compiles glob text into a list of steps and runs that list over a path as an automaton that can
 * be in several steps at once. compilePattern turns stars into loops through splits;
 * matchesPattern holds the steps live at the current position and moves them on one unit at a
 * time. Splits take no unit, so addWithSplits resolves them whenever a step is entered. A
 * selection shares one scratch among its patterns, so two threads must not call selects on the
 * same one at once.
 */
#include "unpack/selection.h"

namespace unpack {

namespace {

using Kind = GlobStep::Kind;

// Positions run from 0 to the path's length, so this value marks a step as unseen even at position
// 0.
constexpr std::size_t kNotSeen = static_cast<std::size_t>(-1);

char16_t lowerAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit; }
char16_t upperAscii(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - 32 : unit; }

bool inRanges(std::u16string_view ranges, char16_t unit) {
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
        if (unit >= ranges[i] && unit <= ranges[i + 1]) return true;
    return false;
}

// The ranges stay as written and the unit is tried in both cases, so "[A-Z]" matches "q". Negation
// comes last: "[!a]" rejects "A" as well.
bool classMatches(const GlobStep& step, char16_t unit) {
    const bool member = inRanges(step.ranges, unit) || inRanges(step.ranges, lowerAscii(unit)) ||
                        inRanges(step.ranges, upperAscii(unit));
    return member != step.negated;
}

// Reads the class that opens at text[start] ("["); returns the position
// after its "]", or start when it never closes (the "[" is then a unit).
std::size_t readClass(std::u16string_view text, std::size_t start, GlobStep& step) {
    std::size_t i = start + 1;
    if (i < text.size() && (text[i] == u'!' || text[i] == u'^')) {
        step.negated = true;
        ++i;
    }
    const std::size_t first = i;  // a "]" here is a member, not the end
    while (i < text.size()) {
        if (text[i] == u']' && i > first) return i + 1;
        const char16_t low = text[i];
        char16_t high = low;
        // A "-" makes a range only with a unit other than "]" after it: "[a-]" holds "a" and "-",
        // each stored as a range of one.
        if (i + 2 < text.size() && text[i + 1] == u'-' && text[i + 2] != u']') {
            high = text[i + 2];
            i += 3;
        } else {
            ++i;
        }
        step.ranges += low;
        step.ranges += high;
    }
    step.ranges.clear();
    step.negated = false;
    return start;
}

// Links the step to the one pushed after it; loops overwrite next afterwards.
void push(std::vector<GlobStep>& steps, Kind kind, char16_t unit = 0) {
    GlobStep step;
    step.kind = kind;
    step.unit = unit;
    step.next = steps.size() + 1;
    steps.push_back(std::move(step));
}

void pushSplit(std::vector<GlobStep>& steps, std::size_t next, std::size_t alternative) {
    GlobStep step;
    step.kind = Kind::Split;
    step.next = next;
    step.alternative = alternative;
    steps.push_back(std::move(step));
}

// Adds step s with every step reachable from it without a unit.
void addWithSplits(const PathPattern& pattern, std::size_t s, std::size_t position,
                   std::vector<std::size_t>& states, MatchScratch& scratch) {
    std::vector<std::size_t>& pending = scratch.pending;
    pending.assign(1, s);
    while (!pending.empty()) {
        const std::size_t at = pending.back();
        pending.pop_back();
        // Keeps a step from entering states twice at one position, and ends the walk where splits
        // lead back to each other. This relies on each position being used for one set of states
        // only.
        if (scratch.seenAt[at] == position) continue;
        scratch.seenAt[at] = position;
        const GlobStep& step = pattern.steps[at];
        if (step.kind == Kind::Split) {
            pending.push_back(step.alternative);
            pending.push_back(step.next);
        } else {
            states.push_back(at);
        }
    }
}

}  // namespace

PathPattern compilePattern(std::u16string_view text) {
    PathPattern pattern;
    pattern.text = text;
    std::vector<GlobStep>& steps = pattern.steps;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t here = steps.size();
        if (text[i] == u'*' && i + 1 < text.size() && text[i + 1] == u'*') {
            if (i + 2 < text.size() && text[i + 2] == u'/') {
                // (any units, then "/") or nothing
                pushSplit(steps, here + 1, here + 4);
                pushSplit(steps, here + 2, here + 3);
                push(steps, Kind::Any);
                steps.back().next = here + 1;
                push(steps, Kind::Unit, u'/');
                i += 3;
            } else {
                pushSplit(steps, here + 1, here + 2);
                push(steps, Kind::Any);
                steps.back().next = here;
                i += 2;
            }
        } else if (text[i] == u'*') {
            pushSplit(steps, here + 1, here + 2);
            push(steps, Kind::AnyInPart);
            steps.back().next = here;
            ++i;
        } else if (text[i] == u'?') {
            push(steps, Kind::AnyInPart);
            ++i;
        } else if (GlobStep step; text[i] == u'[' && (step.next = readClass(text, i, step)) != i) {
            // step.next briefly holds the position after the class. An unclosed "[" gives back i
            // and falls through to the last branch, as a plain unit.
            i = step.next;
            step.kind = Kind::Class;
            step.next = here + 1;
            steps.push_back(std::move(step));
        } else {
            push(steps, Kind::Unit, lowerAscii(text[i]));
            ++i;
        }
    }
    // Gives the skips of a trailing star a step to land on: "*" alone is a split at 0 whose
    // alternative is 2, this one.
    push(steps, Kind::Accept);
    return pattern;
}

bool matchesPattern(const PathPattern& pattern, std::u16string_view path, MatchScratch& scratch) {
    // Positions start at 0 again for each path, so marks left from the previous one would hide
    // steps.
    scratch.seenAt.assign(pattern.steps.size(), kNotSeen);
    scratch.current.clear();
    addWithSplits(pattern, 0, 0, scratch.current, scratch);
    for (std::size_t p = 0; p < path.size() && !scratch.current.empty(); ++p) {
        const char16_t unit = path[p];
        scratch.next.clear();
        for (const std::size_t s : scratch.current) {
            const GlobStep& step = pattern.steps[s];
            bool advances = false;
            switch (step.kind) {
                case Kind::Unit: advances = lowerAscii(unit) == step.unit; break;
                case Kind::AnyInPart: advances = unit != u'/'; break;
                case Kind::Any: advances = true; break;
                case Kind::Class: advances = unit != u'/' && classMatches(step, unit); break;
                case Kind::Split:
                // Accept takes no unit, so reaching it before the path ends is no match: "a" does
                // not select "ab".
                case Kind::Accept: break;
            }
            if (advances) addWithSplits(pattern, step.next, p + 1, scratch.next, scratch);
        }
        scratch.current.swap(scratch.next);
    }
    for (const std::size_t s : scratch.current)
        if (pattern.steps[s].kind == Kind::Accept) return true;
    return false;
}

Selection selectionOf(std::span<const std::u16string> patterns) {
    Selection selection;
    for (const std::u16string& text : patterns) selection.patterns.push_back(compilePattern(text));
    selection.matched.assign(patterns.size(), false);
    return selection;
}

bool selects(Selection& selection, std::u16string_view path) {
    if (selection.patterns.empty()) return true;
    bool selected = false;
    // Goes on after the first match, since matched has to be set for the later patterns too.
    for (std::size_t i = 0; i < selection.patterns.size(); ++i) {
        if (matchesPattern(selection.patterns[i], path, selection.scratch)) {
            selection.matched[i] = true;
            selected = true;
        }
    }
    return selected;
}

bool selectsEverything(const Selection& selection) { return selection.patterns.empty(); }

}  // namespace unpack
