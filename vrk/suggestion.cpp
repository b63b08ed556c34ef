#include "vrk/suggestion.h"

#include <algorithm>
#include <numeric>

namespace vrkcli {

namespace {

constexpr std::size_t kMostSuggestions = 3;

// The name without its dashes, in lower case.
std::string bareName(std::string_view name) {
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
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// How many edits still leave a name of this length recognisable.
std::size_t editsAllowed(std::size_t length) {
    if (length <= 2) return 0;
    return length <= 5 ? 1 : 2;
}

std::vector<std::string> firstFew(std::vector<std::string> names) {
    if (names.size() > kMostSuggestions) names.resize(kMostSuggestions);
    return names;
}

}  // namespace

std::vector<std::string> closestNames(std::string_view typed,
                                      std::span<const std::string> candidates) {
    const std::string bare = bareName(typed);
    if (bare.empty()) return {};
    std::vector<std::string> same, prefixed, near;
    std::size_t nearest = editsAllowed(bare.size()) + 1;
    for (const std::string& candidate : candidates) {
        const std::string other = bareName(candidate);
        if (other == bare) same.push_back(candidate);
        // Single letters are too short to say that one name begins another.
        if (other.size() < 2) continue;
        if (other.starts_with(bare) || (other.size() >= 3 && bare.starts_with(other)))
            prefixed.push_back(candidate);
        const std::size_t edits = editDistance(bare, other);
        if (edits < nearest) {
            nearest = edits;
            near.clear();
        }
        if (edits == nearest) near.push_back(candidate);
    }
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

}  // namespace vrkcli
