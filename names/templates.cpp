/*
 * Reads file names with a "%s" or a number conversion in them as patterns, and looks for members
 * of those patterns among the entries that have no name yet. templateOf cuts a name into its fixed
 * texts and conversions. findTemplateMembers then orders the placed templates by how many chance
 * matches they are expected to give and tries them until a budget is spent. For each one tried,
 * prepare gathers the target hashes and addMembers hashes the front and the back of the members
 * apart, so that a text is built only for a combination whose hash is a target.
 */
#include "names/templates.h"

#include <algorithm>
#include <array>
#include <set>

#include "names/hash_steps.h"
#include "names/join.h"
#include "names/path_chars.h"
#include "names/reference.h"
#include "names/single_rule.h"

namespace names {

namespace {

bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The conversion of a number at text[at] ('%'): its width (0 for none) and
// length, if it is one.
std::optional<std::pair<unsigned, std::size_t>> numberConversion(std::u16string_view text,
                                                                 std::size_t at) {
    // Accepts "%d", "%i" and "%u", alone or with a 0 and one digit from 1 to 4 between: "%d" gives
    // width 0 and length 2, "%03d" gives width 3 and length 4. Padding with spaces ("%3d"), "%0d",
    // "%%" and a conversion cut off by the end of the text are refused.
    std::size_t end = at + 1;
    unsigned width = 0;
    if (end < text.size() && text[end] == u'0') {
        ++end;
        if (end >= text.size() || !isDigit(text[end]) || text[end] == u'0') return std::nullopt;
        width = static_cast<unsigned>(text[end] - u'0');
        ++end;
        // Widths stay within 0 to 4, which findTemplateMembers relies on when it uses the width as
        // an index and 5 for no number.
        if (width > 4) return std::nullopt;
    }
    if (end >= text.size() || (text[end] != u'd' && text[end] != u'i' && text[end] != u'u'))
        return std::nullopt;
    return std::pair{width, end + 1 - at};
}

// How many numbers a conversion of this width writes.
unsigned numbersOfWidth(unsigned width) {
    // A padded width stops at the numbers that fill it, so width 2 gives 00 to 99. A number
    // without padding has no such end and is tried from 0 to 999.
    return width == 0 ? 1000 : width >= 4 ? 10000 : width == 3 ? 1000 : width == 2 ? 100 : 10;
}

}  // namespace

// Cuts "%s_%02d.png" into before "", between "_", width 2 and after ".png". With a single
// conversion between stays empty. A name without a conversion, or with one that is not understood,
// gives none.
std::optional<NumberTemplate> templateOf(std::u16string_view fileName) {
    NumberTemplate found;
    bool number = false;
    std::size_t from = 0;
    for (std::size_t at = fileName.find(u'%'); at != std::u16string_view::npos;
         at = fileName.find(u'%', from)) {
        // Tested before the look for "%s", so a word is accepted ahead of the number but not
        // behind it: "%d_%s" gives none.
        if (number) return std::nullopt;  // a second conversion
        if (at + 1 < fileName.size() && fileName[at + 1] == u's') {
            if (found.word) return std::nullopt;
            found.word = true;
            // The first conversion found, so the fixed text before it starts at the beginning of
            // the name.
            found.before = fileName.substr(0, at);
            from = at + 2;
            continue;
        }
        const auto conversion = numberConversion(fileName, at);
        if (!conversion) return std::nullopt;
        (found.word ? found.between : found.before) = fileName.substr(from, at - from);
        found.width = conversion->first;
        from = at + conversion->second;
        number = true;
    }
    // Reached with neither when the name holds no '%' at all; it is then an ordinary name and no
    // template.
    if (!number && !found.word) return std::nullopt;
    found.number = number;
    found.after = fileName.substr(from);
    return found;
}

std::vector<std::u16string> templateNumbers(unsigned width) {
    const unsigned end = numbersOfWidth(width);
    std::vector<std::u16string> numbers;
    numbers.reserve(end);
    for (unsigned value = 0; value < end; ++value) {
        std::u16string digits;
        // Digits are taken from the low end and put in front. The test for the end comes after the
        // first digit, so 0 is written as "0" and not as an empty text.
        for (unsigned rest = value;; rest /= 10) {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + rest % 10));
            if (rest < 10) break;
        }
        // The number 7 at width 3 becomes "007"; at width 0 nothing is added.
        if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
        numbers.push_back(std::move(digits));
    }
    return numbers;
}

namespace {

// The numbers of a width as text, with their hashes from 0.
struct NumberSet {
    // Both lists run in step: h0s[i] is the hash of texts[i].
    std::vector<std::u16string> texts;
    std::vector<std::uint32_t> h0s;
};

// What addMembers needs of one template, made just before it is tried.
struct Prepared {
    std::vector<std::u16string> ends;
    // Not owned: it points at a set that findTemplateMembers keeps for its whole run.
    const NumberSet* numbers = nullptr;
    std::vector<NameHash> targets;  // the unnamed name hashes of its directories, sorted, distinct
};

// The text after the last conversion as written comes first. When it has no extension, it is
// followed by a copy with each known extension, so 3 extensions give 4 ends.
std::vector<std::u16string> endsOf(const NumberTemplate& pattern, const TemplateInput& input) {
    std::vector<std::u16string> ends = {pattern.after};
    if (extensionOf(pattern.after).empty())
        for (const std::u16string& extension : input.extensions)
            ends.push_back(pattern.after + extension);
    return ends;
}

std::size_t numberCount(const NumberTemplate& pattern) {
    if (!pattern.number) return 1;
    return numbersOfWidth(pattern.width);
}

// Members tried times the unnamed entries of its directories, over 2^32.
double expectedChanceOf(const PlacedTemplate& placed, const TemplateInput& input,
                        const std::vector<std::pair<NameHash, std::size_t>>& unnamedByDir) {
    // Adds up the unnamed entries of the directories the template is placed in; one without
    // unnamed entries has no record and adds nothing.
    std::size_t entries = 0;
    for (const NameHash dir : placed.dirs) {
        const auto found = std::lower_bound(unnamedByDir.begin(), unnamedByDir.end(),
                                            std::pair<NameHash, std::size_t>{dir, 0});
        if (found != unnamedByDir.end() && found->first == dir) entries += found->second;
    }
    const double prefixes = placed.pattern.word ? double(input.words.size()) : 1.0;
    // Has to count the same ends as endsOf makes, or the budget would be charged for a different
    // number of members than are tried.
    const double ends =
        1.0 + (extensionOf(placed.pattern.after).empty() ? double(input.extensions.size()) : 0.0);
    // One prefix, one end and "%02d" give 100 members; against 43 unnamed entries that is 4300 /
    // 2^32, about 0.000001. No words or no entries make it exactly 0.
    return prefixes * ends *
           double(numberCount(placed.pattern)) * double(entries) / 4294967296.0;
}

// unnamed: the unnamed entries' (dirHash, nameHash), sorted.
Prepared prepare(const PlacedTemplate& placed, const TemplateInput& input,
                 const std::vector<std::pair<NameHash, NameHash>>& unnamed,
                 const NumberSet& numbers) {
    const NumberTemplate& pattern = placed.pattern;
    Prepared prepared;
    for (const NameHash dir : placed.dirs) {
        // The comparison looks at the directory alone, so the range holds all unnamed entries of
        // dir.
        const auto entries = std::equal_range(
            unnamed.begin(), unnamed.end(), std::pair<NameHash, NameHash>{dir, 0},
            [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = entries.first; it != entries.second; ++it)
            prepared.targets.push_back(it->second);
    }
    // The binary search in addMembers needs the order. Dropping repeats means that a name hash
    // found in two of the directories is one target, and a member is matched with it once.
    std::sort(prepared.targets.begin(), prepared.targets.end());
    prepared.targets.erase(std::unique(prepared.targets.begin(), prepared.targets.end()),
                           prepared.targets.end());
    prepared.ends = endsOf(pattern, input);
    prepared.numbers = &numbers;
    return prepared;
}

// Puts into found the members of one template whose hash is among its targets. A member is split
// before its number: the front is hashed to a state, the back from 0, and state * 33^length + h0
// joins them, so no text is needed for the many that miss.
void addMembers(const PlacedTemplate& placed, const Prepared& prepared, std::size_t index,
                const TemplateInput& input, std::span<const TextStep> words,
                std::set<std::pair<NameHash, std::u16string>>& taken, TemplateFindings& found) {
    const NumberTemplate& pattern = placed.pattern;
    const std::uint32_t before = continueHash(kHashStart, pattern.before);
    std::vector<JoinPrefix> prefixes;
    if (pattern.word) {
        // Hashes the word and the text after it onto the state of before: first the word's step,
        // then a shift by 33^|between| and the hash of between. The prefix keeps the word's index,
        // from which its text is found again.
        const std::uint32_t betweenH0 = continueHash(0, pattern.between);
        const std::uint32_t betweenPower = powerOf33(pattern.between.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            prefixes.push_back({(before * words[i].power + words[i].offset) * betweenPower + betweenH0,
                                static_cast<std::uint32_t>(i)});
    } else {
        // Without a word, between is empty and before is the whole front.
        prefixes.push_back({before, 0});
    }
    const NumberSet& numberSet = *prepared.numbers;
    const std::size_t numbers = numberSet.texts.size();
    std::vector<JoinSuffix> suffixes;
    // Number and end are joined by the same rule, the number's hash shifted by the length of the
    // end. The id packs both indices: with 100 numbers, end 1 and number 7 give 107, and 107 / 100
    // and 107 % 100 give them back. A template without a number has one empty text, which leaves
    // the end alone.
    for (std::size_t end = 0; end < prepared.ends.size(); ++end) {
        const std::u16string& text = prepared.ends[end];
        const std::uint32_t endH0 = continueHash(0, text);
        const std::uint32_t endPower = powerOf33(text.size());
        for (std::size_t number = 0; number < numbers; ++number)
            suffixes.push_back(
                {numberSet.h0s[number] * endPower + endH0,
                 static_cast<std::uint32_t>(numberSet.texts[number].size() + text.size()),
                 static_cast<std::uint32_t>(end * numbers + number)});
    }
    std::vector<JoinMatch> matches;
    if (prefixes.size() == 1) {
        // One prefix: each member hashed and looked up among the few
        // targets costs less than sorting a side for a join.
        std::uint32_t length = 0, shifted = 0;
        for (const JoinSuffix& suffix : suffixes) {
            // Neighbouring suffixes often share a length, so the state is shifted again only when
            // the length changes. The first suffix is always computed, because an empty one has
            // length 0, equal to the starting value, and would otherwise use shifted = 0.
            if (suffix.length != length || &suffix == suffixes.data()) {
                length = suffix.length;
                shifted = prefixes.front().state * powerOf33(length);
            }
            const NameHash hash = finishHash(shifted + suffix.h0);
            if (std::binary_search(prepared.targets.begin(), prepared.targets.end(), hash))
                matches.push_back({0, suffix.id, hash});
        }
    } else {
        const std::size_t lengths = distinctLengths(suffixes);
        const JoinPlan plan =
            cheapestPlan(prefixes.size(), suffixes.size(), lengths, prepared.targets.size());
        matches = joinMatching(prefixes, suffixes, prepared.targets, plan);
    }
    // A match is so far only an equal hash; the text is put together here from the indices.
    for (const JoinMatch& match : matches) {
        std::u16string text = pattern.before;
        if (pattern.word) text += input.words[match.prefix] + pattern.between;
        text += numberSet.texts[match.suffix % numbers] + prepared.ends[match.suffix / numbers];
        // A short stem that another short text collides with is what
        // chance gives most.
        const std::u16string_view stem = stemOf(text);
        if (!isDistinguishing(stem) && !isNameLike(stem)) continue;
        // The set is shared by all templates, so a member that two of them produce is credited to
        // the one tried first, which has the lower or an equal expected chance.
        if (!taken.insert({match.hash, text}).second) continue;
        // The set has its own copy of the text, so the text can be moved now; stem views it and
        // must not be used after this.
        found.members.push_back({match.hash, std::move(text), index});
    }
}

// Whether the members may be names: their fixed text of plain name units
// (not "%d players left" of a message), and their stems with a letter or
// digits enough to tell apart ("%d" alone gives only short numbers).
bool canBeNameLike(const NumberTemplate& pattern) {
    const std::u16string fixed = pattern.before + pattern.between + pattern.after;
    if (!std::all_of(fixed.begin(), fixed.end(), isPlainNameUnit)) return false;
    // A word brings its own letters, and a number padded wide enough is enough by itself.
    if (pattern.word || (pattern.number && pattern.width >= kMinDistinguishingUnits)) return true;
    // With no word and a short number, a letter has to come from the fixed part of the stem:
    // "tux%d" passes.
    const std::u16string stem = pattern.before + std::u16string(stemOf(pattern.after));
    return std::any_of(stem.begin(), stem.end(), isAsciiLetter);
}

}  // namespace

TemplateFindings findTemplateMembers(const TemplateInput& input) {
    TemplateFindings found;
    // Sorted by directory and then by name hash, which the grouping below and the range search in
    // prepare both need.
    std::vector<std::pair<NameHash, NameHash>> unnamed;
    for (const EntryHashes& entry : input.unnamed) unnamed.emplace_back(entry.dirHash, entry.nameHash);
    std::sort(unnamed.begin(), unnamed.end());
    std::vector<std::pair<NameHash, std::size_t>> unnamedByDir;
    // Counts each run of one directory: (5, 1), (5, 9), (7, 2) become (5, 2) and (7, 1), still
    // sorted for the search in expectedChanceOf.
    for (std::size_t i = 0; i < unnamed.size();) {
        std::size_t end = i;
        while (end < unnamed.size() && unnamed[end].first == unnamed[i].first) ++end;
        unnamedByDir.emplace_back(unnamed[i].first, end - i);
        i = end;
    }
    std::vector<double> chance;
    std::vector<std::size_t> order;
    for (std::size_t index = 0; index < input.templates.size(); ++index) {
        chance.push_back(expectedChanceOf(input.templates[index], input, unnamedByDir));
        order.push_back(index);
    }
    // The least chance first, so that as many templates as possible fit the budget. Templates with
    // equal chances keep the order of the input, which keeps the result the same from run to run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return chance[a] < chance[b]; });
    // In step with input.words, as addMembers uses one index for both.
    std::vector<TextStep> words;
    for (const std::u16string& word : input.words)
        words.push_back(textStep(word));
    // The numbers of each width (0 for %d, 5 for none), made once.
    std::array<NumberSet, 6> numberSets;
    for (unsigned width = 0; width < numberSets.size(); ++width) {
        numberSets[width].texts =
            width == 5 ? std::vector<std::u16string>{u""} : templateNumbers(width);
        for (const std::u16string& text : numberSets[width].texts)
            numberSets[width].h0s.push_back(continueHash(0, text));
    }
    std::set<std::pair<NameHash, std::u16string>> taken;
    for (const std::size_t index : order) {
        if (chance[index] == 0) continue;  // no unnamed entry where it points
        // Asked before the budget, so a template refused here costs nothing and does not count as
        // left out.
        if (!canBeNameLike(input.templates[index].pattern)) continue;
        // With a limit of 0.01 and chances 0.002, 0.004 and 0.005, the first two are tried (0.006)
        // and the third would make 0.011 and is left out. As the chances rise, none after it can
        // fit either; the loop goes on to count them.
        if (found.expectedChance + chance[index] >= input.maxExpectedChance) {
            ++found.templatesLeftOut;
            continue;
        }
        found.expectedChance += chance[index];
        const NumberTemplate& pattern = input.templates[index].pattern;
        // The width says nothing when there is no number, so the set with the one empty text is
        // chosen by the flag.
        const NumberSet& numbers = numberSets[pattern.number ? pattern.width : 5];
        addMembers(input.templates[index], prepare(input.templates[index], input, unnamed, numbers),
                   index, input, words, taken, found);
    }
    return found;
}

}  // namespace names
