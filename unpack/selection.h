// Choosing entries by their listed paths with shell globs: "*" and "?" stay
// within one path component, "**" crosses components ("**/" also matches
// nothing, so "**/x.bin" finds x.bin at the root too), "[abc]", "[a-z]" and
// "[!a]" match one unit of a component. ASCII letter case is ignored, as
// the name hash ignores it. Pure: no I/O.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace unpack {

// One step of a compiled pattern: a small automaton whose states are the
// steps, simulated over the path a unit at a time, so that matching costs
// the pattern's length times the path's, whatever the stars.
struct GlobStep {
    enum class Kind {
        Unit,        // the unit itself, case folded
        AnyInPart,   // any unit but "/"
        Any,         // any unit
        Class,       // one unit of ranges, not "/"
        Split,       // no unit: goes on at next and at alternative
        Accept,
    };
    Kind kind = Kind::Accept;
    char16_t unit = 0;
    std::size_t next = 0;
    std::size_t alternative = 0;
    std::u16string ranges;  // Class: pairs of first and last unit, folded
    bool negated = false;   // Class
};

struct PathPattern {
    std::u16string text;
    std::vector<GlobStep> steps;
};

PathPattern compilePattern(std::u16string_view text);

// Reused state of the automaton, so that matching a million paths
// allocates nothing after the first.
struct MatchScratch {
    std::vector<std::size_t> current, next, pending;
    std::vector<std::size_t> seenAt;  // per step: the last position it was added at
};

bool matchesPattern(const PathPattern& pattern, std::u16string_view path, MatchScratch& scratch);

// The patterns a run selects with, and which of them matched anything.
struct Selection {
    std::vector<PathPattern> patterns;
    std::vector<bool> matched;
    MatchScratch scratch;
};

Selection selectionOf(std::span<const std::u16string> patterns);

// Whether path is selected: every path is when there are no patterns, else
// a path that any pattern matches. Every pattern that matches is marked.
bool selects(Selection& selection, std::u16string_view path);

bool selectsEverything(const Selection& selection);

}  // namespace unpack
