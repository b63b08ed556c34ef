#include "names/guess.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_set>

#include "names/candidates.h"
#include "names/hash_steps.h"
#include "names/join.h"
#include "names/path_chars.h"
#include "names/single_rule.h"
#include "names/reference.h"

namespace names {

namespace {

// Texts indexed by id, for the join's prefixes or suffixes.
struct Side {
    std::vector<std::u16string> texts;
    std::vector<JoinPrefix> prefixes;
    std::vector<JoinSuffix> suffixes;
};

void addPrefix(Side& side, std::u16string text) {
    const auto id = static_cast<std::uint32_t>(side.texts.size());
    side.prefixes.push_back({continueHash(kHashStart, text), id});
    side.texts.push_back(std::move(text));
}

void addSuffix(Side& side, std::u16string text) {
    const auto id = static_cast<std::uint32_t>(side.texts.size());
    side.suffixes.push_back({continueHash(0, text), static_cast<std::uint32_t>(text.size()), id});
    side.texts.push_back(std::move(text));
}

bool isWordLike(std::u16string_view text) {
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), isPlainNameUnit);
}

// The stem without its trailing digits, when it has some.
std::u16string_view seriesStem(std::u16string_view stem) {
    std::size_t end = stem.size();
    while (end != 0 && stem[end - 1] >= u'0' && stem[end - 1] <= u'9') --end;
    return end == stem.size() || end == 0 ? std::u16string_view{} : stem.substr(0, end);
}

struct Known {
    std::set<std::u16string> directories;  // relative form, with those above them
    std::set<std::u16string> extensions;   // with the dot, lower case
    std::set<std::u16string> fileNames;
};

void addDirectoryAndAbove(Known& known, std::u16string_view text) {
    if (!text.empty() && text.front() != u'/') return;
    known.directories.insert(std::u16string(text));
    for (std::size_t slash = text.rfind(u'/'); slash != std::u16string_view::npos && slash != 0;
         slash = text.rfind(u'/', slash - 1))
        known.directories.insert(std::u16string(text.substr(0, slash)));
    known.directories.insert(u"");
}

void addFileName(Known& known, std::u16string_view text) {
    known.fileNames.insert(std::u16string(text));
    if (const std::u16string_view extension = extensionOf(text); !extension.empty()) {
        std::u16string dotted(1, u'.');
        dotted += lowerAscii(extension);
        known.extensions.insert(std::move(dotted));
    }
}

Known knownNames(const NameFinder& finder, const Findings& findings) {
    Known known;
    known.directories.insert(u"");
    for (const auto& [hash, text] : finder.known) {
        if (isDirHash(finder.archive, hash)) addDirectoryAndAbove(known, text);
        if (isNameHash(finder.archive, hash)) addFileName(known, text);
    }
    for (const FoundName& name : findings.named)
        (name.role == NameRole::Directory ? addDirectoryAndAbove(known, name.text)
                                          : addFileName(known, name.text));
    return known;
}

// The distinct words of the kept strings (components, and the stems of
// those with an extension), made like names. Those of strings seen in the
// archive's entries come first, in the order the entries gave them, and a
// word is spelled as the first of them spells it: programs spell words as
// identifiers ("Button"), the data as the names they load ("button.png").
std::vector<std::u16string> wordsOf(const StringStore& store) {
    std::vector<std::uint32_t> order(store.strings.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto rank = [&](std::uint32_t i) {
        const std::uint32_t entryOrder = store.strings[i].entryOrder;
        return std::pair(entryOrder == 0, entryOrder == 0 ? i : entryOrder);
    };
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return rank(a) < rank(b); });
    std::unordered_set<std::u16string> seen;
    std::vector<std::u16string> words;
    auto add = [&](std::u16string_view word) {
        if (!isWordLike(word)) return;
        if (seen.insert(lowerAscii(word)).second) words.emplace_back(word);
    };
    for (const std::uint32_t i : order) {
        for (const std::u16string_view component :
             parseReference(textOf(store, store.strings[i])).components) {
            add(component);
            add(stemOf(component));
        }
    }
    return words;
}

std::vector<NameHash> unnamed(const std::vector<NameHash>& hashes, NameRole role,
                              const NameFinder& finder, const Findings& findings) {
    std::unordered_set<NameHash> named;
    for (const FoundName& name : findings.named)
        if (name.role == role) named.insert(name.hash);
    std::vector<NameHash> left;
    for (const NameHash hash : hashes)
        if (!finder.known.contains(hash) && !named.contains(hash)) left.push_back(hash);
    return left;
}

// One kind of guess: prefixes joined with suffixes against targets.
struct Join {
    const Side& prefixes;
    const Side& suffixes;
    const std::vector<NameHash>& targets;
    NameRole role;

    std::uint64_t candidates() const {
        if (targets.empty()) return 0;
        return std::uint64_t{prefixes.prefixes.size()} * suffixes.suffixes.size();
    }
};

// Shares of the budget: equal, and what a kind needs less of than its
// share goes to the others.
std::vector<std::uint64_t> shares(const std::vector<Join>& joins, std::uint64_t budget) {
    std::vector<std::size_t> byNeed(joins.size());
    for (std::size_t i = 0; i < joins.size(); ++i) byNeed[i] = i;
    std::sort(byNeed.begin(), byNeed.end(), [&](std::size_t a, std::size_t b) {
        return joins[a].candidates() < joins[b].candidates();
    });
    std::vector<std::uint64_t> share(joins.size());
    for (std::size_t done = 0; done < byNeed.size(); ++done) {
        const std::size_t i = byNeed[done];
        share[i] = std::min(joins[i].candidates(), budget / (byNeed.size() - done));
        budget -= share[i];
    }
    return share;
}

struct Progress {
    const NameFinder& finder;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

void tell(const Progress& progress) {
    if (progress.finder.options.progress)
        progress.finder.options.progress(
            {SearchProgress::Step::Guessing, 0, progress.done, progress.total});
}

// Tries the join's first prefixes with all suffixes (or, where one prefix
// takes more than the share, the first with as many suffixes as it
// allows): at most share candidates.
// The prefix (JoinPrefix index) of each guess a join wrote, in order.
using PrefixOfGuess = std::vector<std::uint32_t>;

void join(const Join& join, std::uint64_t share, Guesses& guesses,
          std::set<std::pair<NameHash, std::u16string>>& seen, Progress& progress,
          PrefixOfGuess& prefixOf) {
    const std::uint64_t all = join.candidates();
    guesses.candidatesLeftUntried += all - share;
    if (share == 0) return;
    std::span<const JoinPrefix> prefixes = join.prefixes.prefixes;
    std::span<const JoinSuffix> suffixes = join.suffixes.suffixes;
    if (share < all) {
        if (share >= suffixes.size()) {
            prefixes = prefixes.first(static_cast<std::size_t>(share / suffixes.size()));
        } else {
            prefixes = prefixes.first(1);
            suffixes = suffixes.first(static_cast<std::size_t>(share));
        }
    }
    const std::size_t lengths = distinctLengths(suffixes);
    const JoinPlan plan =
        cheapestPlan(prefixes.size(), suffixes.size(), lengths, join.targets.size());
    const double pairs = double(prefixes.size()) * double(suffixes.size());
    guesses.candidatesLeftUntried += share - static_cast<std::uint64_t>(pairs);
    guesses.candidatesTested += static_cast<std::uint64_t>(pairs);
    guesses.expectedChanceMatches += pairs * double(join.targets.size()) / 4294967296.0;
    const std::uint64_t before = progress.done;
    const auto tried = static_cast<std::uint64_t>(pairs);
    const JoinProgress told = [&](std::uint64_t done, std::uint64_t total) {
        progress.done = before + static_cast<std::uint64_t>(double(tried) * double(done) / double(total));
        tell(progress);
    };
    for (const JoinMatch& match : joinMatching(prefixes, suffixes, join.targets, plan, told)) {
        std::u16string text = join.prefixes.texts[match.prefix] + join.suffixes.texts[match.suffix];
        if (spellsOtherHash(join.role, text) || !seen.insert({match.hash, lowerAscii(text)}).second)
            continue;
        guesses.names.push_back({match.hash, join.role, std::move(text), false, 0});
        prefixOf.push_back(static_cast<std::uint32_t>(match.prefix));
    }
    progress.done = before + tried;
}

// The types of the entries named hash, sorted by hash.
using TypesByName = std::vector<std::pair<NameHash, const content::ContentType*>>;

TypesByName typesByName(const NameFinder& finder) {
    TypesByName types;
    for (std::size_t entry = 0; entry < finder.entries.size(); ++entry)
        if (finder.types[entry]) types.emplace_back(finder.entries[entry].nameHash, finder.types[entry]);
    std::sort(types.begin(), types.end());
    return types;
}

// Drops the guesses of file names whose extension the data of an entry of
// that name contradict (PNG data guessed as ".ogg"), and the series
// guesses of a chance pattern: members of one numbered series (one prefix)
// that each match an entry in a different directory. A real series lies
// side by side; a short stem with every number and extension tried meets
// unrelated hashes all over the archive. series are the guesses from
// seriesFirst on, with their prefixes.
void dropChancePatterns(const NameFinder& finder, Guesses& guesses, std::size_t seriesFirst,
                        const PrefixOfGuess& prefixOf) {
    const TypesByName types = typesByName(finder);
    std::multimap<NameHash, NameHash> dirsOfName;
    for (const EntryHashes& entry : finder.entries) dirsOfName.emplace(entry.nameHash, entry.dirHash);
    // Directories the members of each series prefix lie in, with how many
    // members lie in each.
    std::map<std::uint32_t, std::map<NameHash, std::size_t>> seriesDirs;
    std::map<std::uint32_t, std::size_t> seriesMembers;
    for (std::size_t i = seriesFirst; i < guesses.names.size(); ++i) {
        const std::uint32_t prefix = prefixOf[i - seriesFirst];
        ++seriesMembers[prefix];
        std::set<NameHash> dirs;
        const auto [first, last] = dirsOfName.equal_range(guesses.names[i].hash);
        for (auto it = first; it != last; ++it) dirs.insert(it->second);
        for (const NameHash dir : dirs) ++seriesDirs[prefix][dir];
    }
    std::vector<FoundName> kept;
    for (std::size_t i = 0; i < guesses.names.size(); ++i) {
        FoundName& name = guesses.names[i];
        bool drop = false;
        if (name.role == NameRole::File) {
            const auto [first, last] = std::equal_range(
                types.begin(), types.end(), std::pair<NameHash, const content::ContentType*>{name.hash, nullptr},
                [](const auto& a, const auto& b) { return a.first < b.first; });
            drop = std::any_of(first, last, [&](const auto& type) {
                return extensionContradicts(type.second, name.text);
            });
            guesses.contradictedByType += drop ? 1 : 0;
        }
        // A short stem or last component that another short text of its
        // length collides with: among the many short texts tried, some meet
        // the hashes of other short names ("c0.png", "ar.png") at a rate
        // far above the estimate's.
        if (!drop) {
            const std::u16string_view part = distinguishingPart(name.role, name.text);
            drop = !isDistinguishing(part) && !isNameLike(part);
            guesses.chancePatternsDropped += drop ? 1 : 0;
        }
        if (!drop && i >= seriesFirst) {
            const std::uint32_t prefix = prefixOf[i - seriesFirst];
            const auto& dirs = seriesDirs[prefix];
            const bool sideBySide = std::any_of(dirs.begin(), dirs.end(),
                                                [](const auto& dir) { return dir.second >= 2; });
            drop = seriesMembers[prefix] >= 2 && !sideBySide;
            guesses.chancePatternsDropped += drop ? 1 : 0;
        }
        if (!drop) kept.push_back(std::move(name));
    }
    guesses.names = std::move(kept);
}

std::vector<std::u16string> numbers() {
    std::vector<std::u16string> all;
    auto text = [](unsigned value, unsigned width) {
        std::u16string digits;
        do {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
            value /= 10;
        } while (value != 0);
        while (digits.size() < width) digits.insert(digits.begin(), u'0');
        return digits;
    };
    for (unsigned value = 0; value < 1000; ++value) all.push_back(text(value, 1));
    for (const unsigned width : {2u, 3u, 4u})
        for (unsigned value = 0, end = width == 2 ? 100 : width == 3 ? 1000 : 10000; value < end;
             ++value)
            if (text(value, 1).size() < width) all.push_back(text(value, width));
    return all;
}

}  // namespace

Guesses guessNames(const NameFinder& finder, const Findings& findings, std::uint64_t budget) {
    Guesses guesses;
    const Known known = knownNames(finder, findings);
    const std::vector<std::u16string> words = wordsOf(finder.store);
    const std::vector<NameHash> dirTargets =
        unnamed(finder.archive.dirHashes, NameRole::Directory, finder, findings);
    const std::vector<NameHash> fileTargets =
        unnamed(finder.archive.nameHashes, NameRole::File, finder, findings);
    std::set<std::pair<NameHash, std::u16string>> seen;

    Side directories, wordSuffixes;
    for (const std::u16string& directory : known.directories) addPrefix(directories, directory + u"/");
    for (const std::u16string& word : words) addSuffix(wordSuffixes, word);

    Side stems, extensions;
    for (const std::u16string& word : words) addPrefix(stems, word);
    for (const std::u16string& extension : known.extensions) addSuffix(extensions, extension);

    std::set<std::u16string> seriesStems;
    for (const std::u16string& name : known.fileNames)
        if (const auto stem = seriesStem(stemOf(name)); !stem.empty()) seriesStems.emplace(stem);
    for (const std::u16string& word : words)
        if (const auto stem = seriesStem(stemOf(word)); !stem.empty()) seriesStems.emplace(stem);
    Side series, numbered;
    for (const std::u16string& stem : seriesStems) addPrefix(series, stem);
    for (const std::u16string& number : numbers())
        for (const std::u16string& extension : known.extensions) addSuffix(numbered, number + extension);

    const std::vector<Join> joins = {{directories, wordSuffixes, dirTargets, NameRole::Directory},
                                     {stems, extensions, fileTargets, NameRole::File},
                                     {series, numbered, fileTargets, NameRole::File}};
    const std::vector<std::uint64_t> share = shares(joins, budget);
    Progress progress{finder};
    for (const std::uint64_t part : share) progress.total += part;
    tell(progress);
    std::vector<PrefixOfGuess> prefixOf(joins.size());
    std::vector<std::size_t> firstOf(joins.size());
    for (std::size_t i = 0; i < joins.size(); ++i) {
        firstOf[i] = guesses.names.size();
        join(joins[i], share[i], guesses, seen, progress, prefixOf[i]);
    }
    dropChancePatterns(finder, guesses, firstOf.back(), prefixOf.back());
    return guesses;
}

}  // namespace names
