// Fuzz target: the pattern matcher (pattern::compilePattern and
// patternSelects, through pattern::selects as the commands call it)
// against a slow reference written here from the rule of a .gitignore line
// as pattern/path_pattern.h and the manual state it, by backtracking over
// the pattern's pieces:
//
// - the empty pattern selects nothing; a "\" with nothing after it, or a
//   class that is not closed, makes a pattern that selects nothing;
// - a pattern with a separator anywhere but at its end (a leading one
//   dropped) is matched against the whole path from the root, any other
//   against the last component at any depth;
// - a trailing separator matches directories only;
// - a path is selected when the pattern matches it or one of the
//   directories it lies in (the path up to a separator); the empty path
//   never is;
// - "*" is any run within a component, "?" one code point of one, a class
//   one code point (ASCII case ignored) in it or, negated, not, never a
//   separator; two or more stars as a whole component cross components:
//   "**/" zero or more directories, a last "**" anything;
// - "\" takes the next code point literally (a "/" so taken still
//   separates), except where "\" separates; ASCII case is ignored.
//
// The input: a flags byte (bit 0: "\" separates, as on Windows), then
// NUL-separated pieces: the pattern, then paths, each led by a byte whose
// bit 0 makes it a directory. Pattern and paths are decoded as command
// line arguments are (platform::decodeName), so that surrogate pairs,
// unpaired surrogates and bytes that are not UTF-8 all occur.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pattern/selection.h"
#include "platform/name_codec.h"

namespace {

using fuzz::require;
using pattern::PathKind;

constexpr std::size_t kMostPatternUnits = 48;
constexpr std::size_t kMostPathUnits = 64;
constexpr std::size_t kMostPaths = 8;

std::u32string codePointsOf(std::u16string_view text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            points += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            points += unit;
        }
    }
    return points;
}

char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }
char32_t upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

struct Piece {
    enum class Kind { Literal, One, Star, AnyDirectories, AnyRest, Class, Separator };
    Kind kind = Kind::Literal;
    char32_t unit = 0;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated = false;
};

struct Reference {
    std::vector<Piece> pieces;
    bool matchesNothing = false;
    bool anchored = false;
    bool directoriesOnly = false;
    bool backslashSeparates = false;

    bool separator(char32_t c) const { return c == U'/' || (backslashSeparates && c == U'\\'); }
};

// The pattern taken apart; stars are kept as runs until the components
// are known.
struct Raw {
    Piece piece;
    std::size_t stars = 0;  // a run of stars when > 0
};

Reference referenceOf(std::u16string_view text, bool backslashSeparates) {
    Reference ref;
    ref.backslashSeparates = backslashSeparates;
    const std::u32string p = codePointsOf(text);
    if (p.empty()) {
        ref.matchesNothing = true;
        return ref;
    }
    std::vector<Raw> raw;
    for (std::size_t i = 0; i < p.size();) {
        Raw r;
        const char32_t c = p[i];
        if (ref.separator(c)) {
            r.piece.kind = Piece::Kind::Separator;
            ++i;
        } else if (c == U'\\') {
            if (i + 1 == p.size()) {
                ref.matchesNothing = true;
                return ref;
            }
            r.piece.unit = p[i + 1];
            if (p[i + 1] == U'/') r.piece.kind = Piece::Kind::Separator;
            i += 2;
        } else if (c == U'?') {
            r.piece.kind = Piece::Kind::One;
            ++i;
        } else if (c == U'*') {
            while (i < p.size() && p[i] == U'*') {
                ++r.stars;
                ++i;
            }
        } else if (c == U'[') {
            r.piece.kind = Piece::Kind::Class;
            std::size_t j = i + 1;
            if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
                r.piece.negated = true;
                ++j;
            }
            bool closed = false;
            // A member: a code point, or an escaped one where "\" escapes.
            const auto member = [&](char32_t& out) {
                if (j < p.size() && p[j] == U'\\' && !backslashSeparates) ++j;
                if (j >= p.size()) return false;
                out = p[j++];
                return true;
            };
            for (bool first = true; j < p.size(); first = false) {
                if (p[j] == U']' && !first) {
                    closed = true;
                    ++j;
                    break;
                }
                char32_t low = 0, high = 0;
                if (!member(low)) break;
                high = low;
                if (j + 1 < p.size() && p[j] == U'-' && p[j + 1] != U']') {
                    ++j;
                    if (!member(high)) break;
                }
                r.piece.ranges.emplace_back(low, high);
            }
            if (!closed) {
                ref.matchesNothing = true;
                return ref;
            }
            i = j;
        } else {
            r.piece.unit = c;
            ++i;
        }
        raw.push_back(std::move(r));
    }

    const auto isSeparator = [](const Raw& r) {
        return r.stars == 0 && r.piece.kind == Piece::Kind::Separator;
    };
    std::size_t first = 0, last = raw.size();
    if (isSeparator(raw.front())) {
        ref.anchored = true;
        ++first;
    }
    if (last > first && isSeparator(raw[last - 1])) {
        ref.directoriesOnly = true;
        --last;
    }
    // A separator written anywhere before the trailing one, even in a
    // class, anchors the pattern: the rule is about the text.
    std::u32string body = p;
    if (ref.directoriesOnly) body.pop_back();
    for (char32_t c : body)
        if (ref.separator(c)) ref.anchored = true;

    for (std::size_t i = first; i < last; ++i) {
        const Raw& r = raw[i];
        if (r.stars == 0) {
            ref.pieces.push_back(r.piece);
            continue;
        }
        const bool startsComponent = i == first || isSeparator(raw[i - 1]);
        const bool endsComponent = i + 1 == last || isSeparator(raw[i + 1]);
        Piece star;
        if (r.stars >= 2 && startsComponent && endsComponent) {
            if (i + 1 == last) {
                star.kind = Piece::Kind::AnyRest;
            } else {
                star.kind = Piece::Kind::AnyDirectories;
                ++i;  // its separator
            }
        } else {
            star.kind = Piece::Kind::Star;
        }
        ref.pieces.push_back(star);
    }
    return ref;
}

bool classHas(const Piece& piece, char32_t c) {
    bool member = false;
    for (const auto& [low, high] : piece.ranges)
        for (char32_t variant : {c, lower(c), upper(c)})
            if (variant >= low && variant <= high) member = true;
    return member != piece.negated;
}

// Whether pieces[k..] match s[i..] whole; memo holds 0 unknown, 1 no, 2 yes.
bool matchFrom(const Reference& ref, std::u32string_view s, std::size_t k, std::size_t i,
               std::vector<std::uint8_t>& memo) {
    std::uint8_t& known = memo[k * (s.size() + 1) + i];
    if (known != 0) return known == 2;
    bool result = false;
    if (k == ref.pieces.size()) {
        result = i == s.size();
    } else {
        const Piece& piece = ref.pieces[k];
        const bool more = i < s.size();
        switch (piece.kind) {
            case Piece::Kind::Literal:
                result = more && !ref.separator(s[i]) && lower(s[i]) == lower(piece.unit) &&
                         matchFrom(ref, s, k + 1, i + 1, memo);
                break;
            case Piece::Kind::One:
                result = more && !ref.separator(s[i]) && matchFrom(ref, s, k + 1, i + 1, memo);
                break;
            case Piece::Kind::Class:
                result = more && !ref.separator(s[i]) && classHas(piece, s[i]) &&
                         matchFrom(ref, s, k + 1, i + 1, memo);
                break;
            case Piece::Kind::Separator:
                result = more && ref.separator(s[i]) && matchFrom(ref, s, k + 1, i + 1, memo);
                break;
            case Piece::Kind::Star:
                for (std::size_t j = i;; ++j) {
                    if (matchFrom(ref, s, k + 1, j, memo)) {
                        result = true;
                        break;
                    }
                    if (j == s.size() || ref.separator(s[j])) break;
                }
                break;
            case Piece::Kind::AnyDirectories:
                // Nothing, or anything that ends in a separator.
                result = matchFrom(ref, s, k + 1, i, memo);
                for (std::size_t j = i + 1; !result && j <= s.size(); ++j)
                    result = ref.separator(s[j - 1]) && matchFrom(ref, s, k + 1, j, memo);
                break;
            case Piece::Kind::AnyRest:
                result = true;
                break;
        }
    }
    known = result ? 2 : 1;
    return result;
}

bool referenceMatches(const Reference& ref, std::u32string_view candidate, PathKind kind) {
    if (ref.directoriesOnly && kind == PathKind::File) return false;
    std::vector<std::uint8_t> memo((ref.pieces.size() + 1) * (candidate.size() + 1));
    if (ref.anchored) return matchFrom(ref, candidate, 0, 0, memo);
    // The last component at any depth: the candidate from its start or
    // from just after any separator.
    for (std::size_t start = 0; start <= candidate.size(); ++start) {
        if (start > 0 && !ref.separator(candidate[start - 1])) continue;
        std::fill(memo.begin(), memo.end(), 0);
        if (matchFrom(ref, candidate.substr(start), 0, 0, memo)) return true;
    }
    return false;
}

bool referenceSelects(const Reference& ref, std::u16string_view path, PathKind kind) {
    if (ref.matchesNothing || path.empty()) return false;
    const std::u32string s = codePointsOf(path);
    if (referenceMatches(ref, s, kind)) return true;
    for (std::size_t k = 1; k < s.size(); ++k)
        if (ref.separator(s[k]) && referenceMatches(ref, std::u32string_view(s).substr(0, k),
                                                    PathKind::Directory))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool backslashSeparates = (data[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string_view> pieces = fuzz::piecesBetweenNuls(rest);
    const std::u16string text = platform::decodeName(pieces.front());
    if (text.size() > kMostPatternUnits) return 0;

    const std::u16string separators = backslashSeparates ? u"/\\" : u"/";
    pattern::Selection selection = pattern::selectionOf(std::span(&text, 1), separators);
    const Reference ref = referenceOf(text, backslashSeparates);
    bool anySelected = false;
    for (std::size_t i = 1; i < pieces.size() && i <= kMostPaths; ++i) {
        if (pieces[i].empty()) continue;
        const PathKind kind = (pieces[i].front() & 1) ? PathKind::Directory : PathKind::File;
        const std::u16string path = platform::decodeName(pieces[i].substr(1));
        if (path.size() > kMostPathUnits) continue;
        const bool selected = pattern::selects(selection, path, kind);
        const bool expected = referenceSelects(ref, path, kind);
        if (selected != expected) {
            std::fprintf(stderr, "pattern [%s] on %s [%s]: matcher %d, reference %d\n",
                         platform::displayText(text).c_str(),
                         kind == PathKind::Directory ? "directory" : "file",
                         platform::displayText(path).c_str(), selected, expected);
        }
        require(selected == expected, "the matcher selects what the rule selects", path);
        anySelected = anySelected || selected;
    }
    require(selection.matched[0] == anySelected, "a pattern is marked once it selected a path");
    return 0;
}
