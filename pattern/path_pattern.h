// One pattern over relative paths, with the rule of .gitignore:
//
// - a pattern with no separator but a trailing one is matched against the
//   last component at any depth ("*.png"); any other, even one whose
//   separator is written in a class ("[!/]b"), is matched against the
//   whole path from the root, a leading separator optional ("data/*.png",
//   "/readme.txt");
// - the empty pattern selects nothing;
// - a path is selected when the pattern matches it or one of the
//   directories it lies in ("data/sounds" selects everything below it);
//   a trailing separator matches directories only ("sounds/");
// - "*" is any run of units within a component, "?" one unit (a surrogate
//   pair counts as one), "[a-z]" one of a class, "[!a]" and "[^a]" one not
//   in it; a class never matches a separator, and one that is not closed
//   ("[", "[]") makes the pattern select nothing;
// - "**" as a whole component crosses components: "**/x" finds x in every
//   directory, "x/**" everything inside x, "a/**/b" b with zero or more
//   directories between; any other run of stars is one star;
// - "\" takes the next unit literally, except where it is a separator;
//   a "!" is a unit like any other;
// - ASCII letter case is ignored, as the name hash ignores it.
//
// Matching simulates a small automaton compiled from the pattern over the
// path, a unit at a time: its cost is the pattern's length times the
// path's, whatever the stars. Pure: no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pattern {

// Whether a path names a file or a directory: a pattern ending in a
// separator matches only directories.
enum class PathKind { File, Directory };

// One step of the automaton; its states are the steps.
struct PatternStep {
    enum class Kind {
        Unit,        // the code point itself, case folded
        Separator,   // a separator
        AnyInPart,   // any code point but a separator
        Any,         // any code point
        Class,       // one code point of ranges (or, negated, of none), not a separator
        Split,       // no code point: goes on at next and at alternative
        Accept,
    };
    Kind kind = Kind::Accept;
    char32_t unit = 0;
    std::size_t next = 0;
    std::size_t alternative = 0;
    std::u32string ranges;  // Class: pairs of first and last code point
    bool negated = false;   // Class
};

struct PathPattern {
    std::u16string text;             // as given, for messages
    std::vector<PatternStep> steps;  // Accept last; empty when it selects nothing
    bool directoriesOnly = false;    // it ended in a separator
    bool fromRoot = false;           // matched from the root, not at any depth
    bool backslashSeparates = false;
};

// Compiles text. separators are the units that divide a path's components,
// as the platform's file system has them: "/" always; where "\" is among
// them it separates in patterns and paths alike and escapes nothing.
PathPattern compilePattern(std::u16string_view text, std::u16string_view separators);

// Reused state of the automaton, so that matching a million paths
// allocates nothing after the first.
struct MatchScratch {
    std::vector<std::size_t> current, next, pending;
    std::vector<std::size_t> seenAt;  // per step: the last position it was added at
};

// The code point at text[i], a surrogate pair read as one; i moves past it.
char32_t nextCodePoint(std::u16string_view text, std::size_t& i);

// Whether a step that reads a code point reads unit, which is a separator
// or not.
bool stepAdvances(const PatternStep& step, char32_t unit, bool separator);

// Whether the pattern selects path, a relative path ("a/b/c.bin") of the
// given kind: matches it or a directory above it. The empty path (the
// root) is never selected.
bool patternSelects(const PathPattern& pattern, std::u16string_view path, PathKind kind,
                    MatchScratch& scratch);

}  // namespace pattern
