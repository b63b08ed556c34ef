/*
 * Turns a mistake into a short proposal, along two paths that share editsAllowed and
 * kMostSuggestions. closestNames compares one typed name with a list of candidates, and didYouMean
 * words the result. For a pattern, patternHintFor sets up a PatternHint, offerPath is then called
 * with one path after another and keeps the best in it, and hintText turns what was gathered into
 * words.
 */
#include "vrk/suggestion.h"

#include <algorithm>
#include <numeric>

#include "platform/platform.h"

namespace vrkcli {

namespace {

constexpr std::size_t kMostSuggestions = 3;

// The name without its dashes, in lower case.
std::string bareName(std::string_view name) {
    // For a name of dashes alone the search gives npos; the cap at size() then leaves an empty
    // name instead of removing more than there is.
    name.remove_prefix(std::min(name.find_first_not_of('-'), name.size()));
    std::string bare(name);
    for (char& c : bare)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return bare;
}

// Edits from a to b: a byte dropped, added or changed, or two neighbours
// swapped (the optimal string alignment distance).
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: i - 2, i - 1 and i.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Row zero: the first j bytes of b are made from nothing by j additions.
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + changed});
            // A swap costs one edit on top of the row two back: "lsit" becomes "list" in 1, where
            // changing both letters would count 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // The rows rotate: the one just filled becomes previous and the oldest is overwritten in
        // the next round. The result is therefore in previous, also when a is empty and the loop
        // never runs.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::vector<std::string> firstFew(std::vector<std::string> names) {
    if (names.size() > kMostSuggestions) names.resize(kMostSuggestions);
    return names;
}

}  // namespace

std::size_t editsAllowed(std::size_t length) {
    if (length <= 2) return 0;
    return length <= 5 ? 1 : 2;
}

std::vector<std::string> closestNames(std::string_view typed,
                                      std::span<const std::string> candidates) {
    const std::string bare = bareName(typed);
    // With nothing left to compare, every candidate of two or more bytes would count as beginning
    // with the typed name.
    if (bare.empty()) return {};
    std::vector<std::string> same, prefixed, near;
    std::size_t nearest = editsAllowed(bare.size()) + 1;
    for (const std::string& candidate : candidates) {
        const std::string other = bareName(candidate);
        if (other == bare) same.push_back(candidate);
        // Single letters are too short to say that one name begins another.
        if (other.size() < 2) continue;
        // The typed name may be a beginning of any length, but a candidate needs three bytes to
        // count as the beginning of it: "nothing" is no longer form of "no".
        if (other.starts_with(bare) || (other.size() >= 3 && bare.starts_with(other)))
            prefixed.push_back(candidate);
        const std::size_t edits = editDistance(bare, other);
        if (edits < nearest) {
            nearest = edits;
            near.clear();
        }
        if (edits == nearest) near.push_back(candidate);
    }
    // The kinds are not mixed: a name that differs only in dashes or case hides the prefixes, and
    // these hide the near misses. Within a kind the order of the candidates stands.
    if (!same.empty()) return firstFew(std::move(same));
    if (!prefixed.empty()) return firstFew(std::move(prefixed));
    return firstFew(std::move(near));
}

std::string didYouMean(std::span<const std::string> names) {
    if (names.empty()) return "";
    std::string text = "; did you mean " + names[0];
    for (std::size_t i = 1; i < names.size(); ++i)
        text += (i + 1 == names.size() ? " or " : ", ") + names[i];
    return text + "?";
}

PatternHint patternHintFor(const pattern::PathPattern& compiled) {
    PatternHint hint;
    hint.pattern = compiled;
    const std::u16string anyDepth = pattern::anyDepthText(compiled);
    if (!anyDepth.empty())
        hint.anyDepth = pattern::compilePattern(anyDepth, platform::kComponentSeparators);
    hint.mostEdits = editsAllowed(pattern::literalLength(compiled));
    // One more than allowed means that no near path has been found yet.
    hint.fewestEdits = hint.mostEdits + 1;
    return hint;
}

void offerPath(PatternHint& hint, std::u16string_view path, pattern::MatchScratch& matchScratch,
               pattern::NearScratch& nearScratch) {
    // Counting goes on after the first match, because hintText tells how many more there are.
    if (pattern::patternSelects(hint.anyDepth, path, pattern::PathKind::File, matchScratch)) {
        if (hint.anyDepthMatches++ == 0) hint.firstAnyDepthMatch = path;
        return;
    }
    // Once the pattern is known to match deeper down, nothing nearer is asked for.
    if (hint.anyDepthMatches > 0 || hint.mostEdits == 0 || nearScratch.work >= kMostHintWork)
        return;
    // With as many paths as are shown, only a nearer one changes them.
    const bool full = hint.nearest.size() == kMostSuggestions;
    if (full && hint.fewestEdits <= 1) return;  // none edits is a match, not a hint
    // While there is room a tie is welcome; once full, a path must be nearer. With 2 edits
    // allowed, fewestEdits starts at 3 and most is min(3, 2) = 2; after three paths with 2 edits
    // each, most is 1.
    const std::size_t most =
        std::min(full ? hint.fewestEdits - 1 : hint.fewestEdits, hint.mostEdits);
    const auto near =
        pattern::nearestMatch(hint.pattern, path, pattern::PathKind::File, most, nearScratch);
    if (!near || near->edits > hint.fewestEdits) return;
    if (near->edits < hint.fewestEdits) {
        hint.fewestEdits = near->edits;
        hint.nearest.clear();
    }
    // Only the beginning that came near is offered, so files below one directory can give the same
    // text; the search below keeps it from being listed twice.
    const std::u16string_view selected = path.substr(0, near->length);
    if (hint.nearest.size() < kMostSuggestions &&
        std::find(hint.nearest.begin(), hint.nearest.end(), selected) == hint.nearest.end())
        hint.nearest.emplace_back(selected);
}

std::string hintText(const PatternHint& hint) {
    // Near paths may have been gathered before the first match at any depth was met; they are
    // passed over here.
    if (hint.anyDepthMatches > 0) {
        std::string text = "; " + platform::displayText(hint.anyDepth.text) + " would match " +
                           platform::displayText(hint.firstAnyDepthMatch);
        if (hint.anyDepthMatches > 1)
            text += " and " + std::to_string(hint.anyDepthMatches - 1) + " more";
        return text;
    }
    std::vector<std::string> shown;
    for (const std::u16string& path : hint.nearest) shown.push_back(platform::displayText(path));
    return didYouMean(shown);
}

}  // namespace vrkcli
