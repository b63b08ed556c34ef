#include "pattern/path_pattern.h"

#include <algorithm>
#include <optional>
#include <span>

namespace pattern {

namespace {

using Kind = PatternStep::Kind;

constexpr std::size_t kNotSeen = static_cast<std::size_t>(-1);

char32_t lowerAscii(char32_t unit) { return unit >= U'A' && unit <= U'Z' ? unit + 32 : unit; }
char32_t upperAscii(char32_t unit) { return unit >= U'a' && unit <= U'z' ? unit - 32 : unit; }

// The pattern's text taken apart, before the rule about separators and
// "**" is applied to it.
struct Token {
    enum class Kind { Unit, AnyUnit, Stars, Class, Separator };
    Kind kind = Kind::Unit;
    char32_t unit = 0;
    std::size_t stars = 0;
    std::u32string ranges;
    bool negated = false;
    bool writesSeparator = false;  // Class: a separator is written among its members
};

bool isSeparatorToken(const Token& token) { return token.kind == Token::Kind::Separator; }

// Whether the token's text holds a separator: what matches the pattern
// from the root is a separator in the text, even one in a class, which
// matches none ("[!/]b" is "ab" at the root, not at any depth).
bool writesSeparator(const Token& token) { return isSeparatorToken(token) || token.writesSeparator; }

// One member of a class at text[i]; false when the text ends first.
bool readMember(std::u16string_view text, std::size_t& i, bool escapes, char32_t& member,
                Token& token) {
    if (escapes && text[i] == u'\\' && ++i == text.size()) return false;
    member = nextCodePoint(text, i);
    if (member == U'/' || (!escapes && member == U'\\')) token.writesSeparator = true;
    return true;
}

// The class whose "[" is just before text[i]; i moves past its "]". False
// when it is not closed.
bool readClass(std::u16string_view text, std::size_t& i, bool escapes, Token& token) {
    token.kind = Token::Kind::Class;
    if (i < text.size() && (text[i] == u'!' || text[i] == u'^')) {
        token.negated = true;
        ++i;
    }
    for (bool first = true; i < text.size(); first = false) {
        if (text[i] == u']' && !first) {
            ++i;
            return true;
        }
        char32_t low = 0;
        if (!readMember(text, i, escapes, low, token)) return false;
        char32_t high = low;
        if (i + 1 < text.size() && text[i] == u'-' && text[i + 1] != u']') {
            ++i;
            if (!readMember(text, i, escapes, high, token)) return false;
        }
        token.ranges += low;
        token.ranges += high;
    }
    return false;
}

// The tokens of text, or nothing when it cannot match anything: a class
// not closed, a "\" at the end.
std::optional<std::vector<Token>> tokensOf(std::u16string_view text, bool backslashSeparates) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < text.size();) {
        Token token;
        const char16_t unit = text[i];
        if (unit == u'/' || (backslashSeparates && unit == u'\\')) {
            token.kind = Token::Kind::Separator;
            ++i;
        } else if (unit == u'\\') {
            if (++i == text.size()) return std::nullopt;
            token.unit = lowerAscii(nextCodePoint(text, i));
            if (token.unit == U'/') token.kind = Token::Kind::Separator;
        } else if (unit == u'?') {
            token.kind = Token::Kind::AnyUnit;
            ++i;
        } else if (unit == u'*') {
            token.kind = Token::Kind::Stars;
            for (; i < text.size() && text[i] == u'*'; ++i) ++token.stars;
        } else if (unit == u'[') {
            ++i;
            if (!readClass(text, i, !backslashSeparates, token)) return std::nullopt;
        } else {
            token.unit = lowerAscii(nextCodePoint(text, i));
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

void push(std::vector<PatternStep>& steps, Kind kind, char32_t unit = 0) {
    PatternStep step;
    step.kind = kind;
    step.unit = unit;
    step.next = steps.size() + 1;
    steps.push_back(std::move(step));
}

void pushSplit(std::vector<PatternStep>& steps, std::size_t next, std::size_t alternative) {
    PatternStep step;
    step.kind = Kind::Split;
    step.next = next;
    step.alternative = alternative;
    steps.push_back(std::move(step));
}

// kind, any number of times.
void pushRepeated(std::vector<PatternStep>& steps, Kind kind) {
    const std::size_t here = steps.size();
    pushSplit(steps, here + 1, here + 2);
    push(steps, kind);
    steps.back().next = here;
}

// Zero or more whole components, each with its separator: "**/".
void pushAnyDirectories(std::vector<PatternStep>& steps) {
    const std::size_t here = steps.size();
    pushSplit(steps, here + 1, here + 4);
    pushSplit(steps, here + 2, here + 3);
    push(steps, Kind::Any);
    steps.back().next = here + 1;
    push(steps, Kind::Separator);
}

bool inRanges(std::u32string_view ranges, char32_t unit) {
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
        if (unit >= ranges[i] && unit <= ranges[i + 1]) return true;
    return false;
}

bool classMatches(const PatternStep& step, char32_t unit) {
    const bool member = inRanges(step.ranges, unit) || inRanges(step.ranges, lowerAscii(unit)) ||
                        inRanges(step.ranges, upperAscii(unit));
    return member != step.negated;
}

// Adds step s with every step reachable from it without a code point.
void addWithSplits(const PathPattern& pattern, std::size_t s, std::size_t position,
                   std::vector<std::size_t>& states, MatchScratch& scratch) {
    std::vector<std::size_t>& pending = scratch.pending;
    pending.assign(1, s);
    while (!pending.empty()) {
        const std::size_t at = pending.back();
        pending.pop_back();
        if (scratch.seenAt[at] == position) continue;
        scratch.seenAt[at] = position;
        const PatternStep& step = pattern.steps[at];
        if (step.kind == Kind::Split) {
            pending.push_back(step.alternative);
            pending.push_back(step.next);
        } else {
            states.push_back(at);
        }
    }
}

}  // namespace

char32_t nextCodePoint(std::u16string_view text, std::size_t& i) {
    const char32_t first = text[i++];
    if (first >= 0xD800 && first <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 &&
        text[i] <= 0xDFFF) {
        const char32_t second = text[i++];
        return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    return first;
}

bool stepAdvances(const PatternStep& step, char32_t unit, bool separator) {
    switch (step.kind) {
        case Kind::Unit: return lowerAscii(unit) == step.unit;
        case Kind::Separator: return separator;
        case Kind::AnyInPart: return !separator;
        case Kind::Any: return true;
        case Kind::Class: return !separator && classMatches(step, unit);
        case Kind::Split:
        case Kind::Accept: break;
    }
    return false;
}

PathPattern compilePattern(std::u16string_view text, std::u16string_view separators) {
    PathPattern pattern;
    pattern.text = text;
    pattern.backslashSeparates = separators.find(u'\\') != std::u16string_view::npos;
    // The empty pattern would otherwise be "**/": every path with an empty
    // component, as a file whose listed name is empty has.
    if (text.empty()) return pattern;
    const auto tokens = tokensOf(text, pattern.backslashSeparates);
    if (!tokens) return pattern;

    std::span<const Token> rest = *tokens;
    const bool rooted = !rest.empty() && isSeparatorToken(rest.front());
    if (rooted) rest = rest.subspan(1);
    if (!rest.empty() && isSeparatorToken(rest.back())) {
        pattern.directoriesOnly = true;
        rest = rest.first(rest.size() - 1);
    }
    std::vector<PatternStep>& steps = pattern.steps;
    pattern.fromRoot = rooted || std::any_of(rest.begin(), rest.end(), writesSeparator);
    // A last component at any depth is the whole path below any directories.
    if (!pattern.fromRoot) pushAnyDirectories(steps);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const Token& token = rest[i];
        switch (token.kind) {
            case Token::Kind::Unit: push(steps, Kind::Unit, token.unit); break;
            case Token::Kind::AnyUnit: push(steps, Kind::AnyInPart); break;
            case Token::Kind::Separator: push(steps, Kind::Separator); break;
            case Token::Kind::Class:
                push(steps, Kind::Class);
                steps.back().ranges = token.ranges;
                steps.back().negated = token.negated;
                break;
            case Token::Kind::Stars: {
                const bool wholeComponent = token.stars >= 2 &&
                                            (i == 0 || isSeparatorToken(rest[i - 1])) &&
                                            (i + 1 == rest.size() || isSeparatorToken(rest[i + 1]));
                if (!wholeComponent) {
                    pushRepeated(steps, Kind::AnyInPart);
                } else if (i + 1 < rest.size()) {
                    pushAnyDirectories(steps);
                    ++i;  // its separator is part of it
                } else {
                    pushRepeated(steps, Kind::Any);
                }
                break;
            }
        }
    }
    push(steps, Kind::Accept);
    return pattern;
}

bool patternSelects(const PathPattern& pattern, std::u16string_view path, PathKind kind,
                    MatchScratch& scratch) {
    if (pattern.steps.empty() || path.empty()) return false;
    const std::size_t accept = pattern.steps.size() - 1;
    scratch.seenAt.assign(pattern.steps.size(), kNotSeen);
    scratch.current.clear();
    addWithSplits(pattern, 0, 0, scratch.current, scratch);
    std::size_t position = 0;  // code points read
    std::size_t i = 0;
    while (i < path.size() && !scratch.current.empty()) {
        const char32_t unit = nextCodePoint(path, i);
        const bool separator = unit == U'/' || (pattern.backslashSeparates && unit == U'\\');
        // What lies before a separator is a directory the path is in.
        if (separator && position > 0 && scratch.seenAt[accept] == position) return true;
        ++position;
        scratch.next.clear();
        for (const std::size_t s : scratch.current) {
            const PatternStep& step = pattern.steps[s];
            if (stepAdvances(step, unit, separator))
                addWithSplits(pattern, step.next, position, scratch.next, scratch);
        }
        scratch.current.swap(scratch.next);
    }
    return i == path.size() && scratch.seenAt[accept] == position &&
           (kind == PathKind::Directory || !pattern.directoriesOnly);
}

}  // namespace pattern
