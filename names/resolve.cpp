// findNames: rounds of matching the kept strings against the archive's
// hashes, then one name per hash.
//
// Tests run from the archive's side (see string_index.h): each base
// directory and each directory hash of the archive ask, per length, for
// the one relative directory that would join them, instead of every base
// being joined with every string; each file name hash and each extension
// ask for the one name without extension that would give it. Only where
// the strings propose fewer relative directories than the archive has
// directory hashes times their lengths is a base joined with each of
// them instead. So a base costs the lesser of the two, and the work of a
// round grows with the bases it adds.
//
// A base is a hash state: two texts of one hash give the same hashes
// whatever is joined to them, so each base is joined once, under the text
// its own evidence supports best, and names below it are written under
// that text.
//
// What chance matches can add is bounded. Among many hashes, every base
// joined with many strings gives some single matches by chance (strings x
// directory hashes / 2^32 of them), and each, taken as a base, would give
// as many again, round after round. So a single match becomes a base only
// under a base of evidence (the root, a known or verified directory, or
// one above them), and the bases of single matches together may cost only
// so many lookups (FinderOptions::singleMatchBaseWork). The extensions
// tried, which multiply the names tried, are bounded in number too.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "names/candidates.h"
#include "names/compose.h"
#include "names/hash_steps.h"
#include "names/name_finder.h"
#include "names/ordered_parts.h"
#include "names/path_chars.h"
#include "names/reference.h"
#include "names/single_rule.h"
#include "names/spelling.h"
#include "names/string_index.h"
#include "names/templates.h"

namespace names {

namespace {

// Where a base comes from. Single matches found under a base of a single
// match do not become bases in turn.
enum class BaseOrigin : std::uint8_t {
    Evidence,     // the root, a known directory, a verified one, or one above them
    SingleMatch,  // a single match under a base of evidence, or one above it
    // A base of evidence and one likely component below it that no string
    // writes with it ("/images" + "/units"): only names a pair of hashes
    // verifies count under it.
    Composed,
};

struct Base {
    std::u16string text;
    std::uint32_t state = 0;
    BaseOrigin origin = BaseOrigin::Evidence;
    bool composed = false;  // added as Composed, whatever it became since
};

struct DirMatch {
    std::uint32_t string = 0;
    std::uint16_t first = 0;
    bool whole = false;
    std::uint32_t base = 0;
    NameHash hash = 0;
};

// An extension to try on names written without one. Those of names known
// or verified are confirmed; those the strings merely spell (".sprite" in
// a program, "x.ogg" in a text) only serve pairs of hashes until a name
// verified with them confirms them.
struct Extension {
    std::u16string text;             // with its dot: ".png"
    std::uint32_t power = 0;         // 33^|text|
    std::uint32_t inversePower = 0;  // its inverse
    std::uint32_t tail = 0;          // H0(text)
    bool confirmed = false;
};

// Extensions the strings spell beyond those confirmed, the most frequent
// first, at most this many: each one tried multiplies the names tried.
constexpr std::size_t kMaxOfferedExtensions = 256;
// Extensions that known and verified names add beyond those, at most:
// real data have a few dozen, and a table made to name a file of every
// extension would otherwise multiply the work by its size.
constexpr std::size_t kMaxConfirmedExtensions = 256;
// Folder words composed below bases, at most, and the lookups the bases
// they make may take in all: a fraction of a second.
constexpr std::size_t kMaxFolderWords = 256;
// And the members of numbered ones, at most.
constexpr std::size_t kMaxSeriesFolderWords = 64;
constexpr std::uint64_t kComposedBaseWork = std::uint64_t{1} << 22;
// Lookups composing directories of several words (compose.h) may take in
// all rounds of a pass together (a tenth of a second or so; two passes),
// and the parent states of the targets kept for them, 12 MiB.
constexpr std::uint64_t kComposedPathWork = std::uint64_t{1} << 24;
constexpr std::size_t kMaxComposedPathParents = std::size_t{1} << 20;

struct Search {
    const NameFinder& finder;
    StringIndex index{};
    std::vector<std::pair<NameHash, NameHash>> dirsByName{};  // (nameHash, dirHash), sorted
    std::vector<Base> bases{};
    std::unordered_map<std::uint32_t, std::uint32_t> baseByState{};
    std::size_t basesMatched = 0;  // bases whose matches are in `matches`
    std::vector<Extension> extensions{};
    std::map<std::u16string, std::size_t> extensionByKey{};  // lower case, into extensions
    std::vector<DirMatch> matches{};
    Candidates candidates{};
    // Directories single matches propose under a base of evidence, this
    // round: those that may become bases.
    std::set<CandidateKey> singlesUnderEvidence{};
    std::uint64_t singleMatchBaseWork = 0;  // lookups the bases of single matches took
    std::size_t singleMatchBases = 0;
    std::set<std::uint32_t> singleMatchStatesLeftOut{};  // for the work they would take
    std::size_t extensionsAdded = 0;  // beyond those offered
    std::set<std::u16string> extensionsLeftOut{};  // lower case
    // What the file name hashes tell (proposeFileNames): it changes only
    // with the extensions, so it is kept from round to round. `into` is the
    // map proposals go to.
    Candidates fileCandidates{};
    Candidates* into = nullptr;
    std::size_t extensionsProposed = 0;      // extensions proposeFileNames went through
    std::vector<bool> proposedAsConfirmed{};  // and whether they were confirmed then
    bool exactFilesProposed = false;
    std::uint64_t directoryCandidatesTested = 0;
    std::size_t round = 0;
    // The types of the entries' data by their name hash, sorted; the
    // candidates a type ruled out.
    std::vector<std::pair<NameHash, const content::ContentType*>> typesByName{};
    std::set<CandidateKey> contradicted{};
    // Components likely to be folders no string writes whole, the most
    // frequent first; bases of evidence below which they were added; the
    // lookups those composed bases took.
    std::vector<std::u16string> folderWords{};
    std::size_t basesComposed = 0;
    std::uint64_t composedBaseWork = 0;
    std::size_t composedBases = 0;
    bool composedWorkReached = false;
    std::size_t templatesLeftOut = 0;  // numbered templates too likely to match by chance
    // Directories matched by no pair under a composed base, by that base:
    // two siblings under one confirm each other.
    std::map<std::uint32_t, std::map<NameHash, std::pair<std::u16string, std::uint32_t>>> composedSingles{};
    // The first source of the string behind each folder word's spelling.
    std::vector<std::uint32_t> folderWordSources{};
    // Directories composed of a base of evidence and several words: what
    // was found, whether each base was composed below, how many were, and
    // the hashes matched with nothing to confirm them.
    ComposeSearch composedPaths{};
    std::vector<bool> composedAsPath{};  // by base
    std::size_t pathBases = 0;
    std::set<NameHash> composedPathsAlone{};
    // The words the strings hold most, with the source of each; the
    // directory hashes no name list names; whether the words of the
    // folders found were composed with.
    std::vector<std::pair<std::u16string, std::uint32_t>> rankedFolderWords{};
    std::vector<NameHash> unnamedDirs{};
    bool composedWithFoundFolders = false;
    // States of directories (and those above them) that evidence other
    // than a composed path confirms: the root, the known ones, those
    // verified otherwise.
    std::unordered_set<std::uint32_t> evidenceStates{};
    // The archive's (dirHash, nameHash) pairs, sorted.
    std::vector<std::pair<NameHash, NameHash>> namesByDir{};
};

void tellProgress(const Search& search, SearchProgress::Step step, std::uint64_t done,
                  std::uint64_t total) {
    if (search.finder.options.progress)
        search.finder.options.progress({step, search.round, done, total});
}

bool isKnown(const Search& search, NameHash hash) { return search.finder.known.contains(hash); }

// Adds a base, or makes the base of a single match one of evidence. True
// when that changes what the next round does.
bool addBase(Search& search, std::u16string_view text, BaseOrigin origin) {
    const std::uint32_t state = continueHash(kHashStart, text);
    if (const auto found = search.baseByState.find(state); found != search.baseByState.end()) {
        Base& base = search.bases[found->second];
        if (origin != BaseOrigin::Evidence || base.origin == BaseOrigin::Evidence) return false;
        base.origin = BaseOrigin::Evidence;
        return true;
    }
    search.baseByState.emplace(state, static_cast<std::uint32_t>(search.bases.size()));
    search.bases.push_back({std::u16string(text), state, origin, origin == BaseOrigin::Composed});
    if (origin == BaseOrigin::SingleMatch) ++search.singleMatchBases;
    return true;
}

// Adds an extension, or confirms one tried so far unconfirmed. True when
// that changes what is tried.
bool addExtension(Search& search, std::u16string_view extension, bool confirmed) {
    if (extension.empty()) return false;
    const auto [it, added] =
        search.extensionByKey.try_emplace(lowerAscii(extension), search.extensions.size());
    if (!added) {
        Extension& known = search.extensions[it->second];
        const bool confirms = confirmed && !known.confirmed;
        known.confirmed = known.confirmed || confirmed;
        return confirms;
    }
    if (confirmed) {
        if (search.extensionsAdded == kMaxConfirmedExtensions) {
            search.extensionsLeftOut.insert(it->first);
            search.extensionByKey.erase(it);
            return false;
        }
        ++search.extensionsAdded;
    }
    Extension extensionToTry;
    extensionToTry.text.push_back(u'.');
    extensionToTry.text.append(extension);
    extensionToTry.power = powerOf33(extensionToTry.text.size());
    extensionToTry.inversePower = inversePowerOf33(extensionToTry.text.size());
    extensionToTry.tail = continueHash(0, extensionToTry.text);
    extensionToTry.confirmed = confirmed;
    search.extensions.push_back(std::move(extensionToTry));
    return true;
}

// The extensions the strings spell: of a component ("x.ogg"), or a
// component that is just one (".sprite", as programs add it).
void offerExtensions(Search& search) {
    std::map<std::u16string, std::uint64_t> spelled;
    for (std::size_t string = 0; string < search.index.strings.size(); ++string) {
        for (const std::u16string_view component : search.index.strings[string].components) {
            std::u16string_view extension = extensionOf(component);
            // ".sprite" alone: the extension of any name it is added to.
            if (extension.empty()) extension = bareExtensionOf(component);
            if (extension.empty() || !std::any_of(extension.begin(), extension.end(), isAsciiLetter))
                continue;
            spelled[std::u16string(extension)] += search.finder.store.strings[string].occurrences;
        }
    }
    std::vector<std::pair<std::uint64_t, std::u16string>> byFrequency;
    for (auto& [extension, occurrences] : spelled) byFrequency.emplace_back(occurrences, extension);
    std::sort(byFrequency.begin(), byFrequency.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (byFrequency.size() > kMaxOfferedExtensions) byFrequency.resize(kMaxOfferedExtensions);
    for (const auto& [occurrences, extension] : byFrequency) addExtension(search, extension, false);
}

bool isRelativeDirectory(std::u16string_view text) {
    if (text.empty()) return true;
    if (text.front() != u'/' || text.back() == u'/') return false;
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x20; });
}

// A directory and those above it as bases. True when that changes what
// the next round does.
bool addBaseAndAbove(Search& search, std::u16string_view text, BaseOrigin origin) {
    bool changed = false;
    for (std::size_t slash = text.rfind(u'/'); slash != std::u16string_view::npos && slash != 0;
         slash = text.rfind(u'/', slash - 1))
        changed = addBase(search, text.substr(0, slash), origin) || changed;
    return addBase(search, text, origin) || changed;
}

// How many of a directory and those above it are not bases yet.
std::size_t newBasesIn(const Search& search, std::u16string_view text) {
    std::size_t count = search.baseByState.contains(continueHash(kHashStart, text)) ? 0 : 1;
    for (std::size_t slash = text.rfind(u'/'); slash != std::u16string_view::npos && slash != 0;
         slash = text.rfind(u'/', slash - 1))
        count += search.baseByState.contains(continueHash(kHashStart, text.substr(0, slash))) ? 0 : 1;
    return count;
}

// The states of a directory and those above it.
void addEvidenceStates(Search& search, std::u16string_view text) {
    for (std::size_t slash = text.rfind(u'/'); slash != std::u16string_view::npos && slash != 0;
         slash = text.rfind(u'/', slash - 1))
        search.evidenceStates.insert(continueHash(kHashStart, text.substr(0, slash)));
    search.evidenceStates.insert(continueHash(kHashStart, text));
}

// The directories of the known names as bases, their files' extensions as
// extensions to try.
void takeKnownNames(Search& search) {
    addBase(search, u"", BaseOrigin::Evidence);
    search.evidenceStates.insert(kHashStart);
    for (const auto& [hash, text] : search.finder.known) {
        if (isDirHash(search.finder.archive, hash) && isRelativeDirectory(text)) {
            addBaseAndAbove(search, text, BaseOrigin::Evidence);
            addEvidenceStates(search, text);
        }
        if (isNameHash(search.finder.archive, hash)) addExtension(search, extensionOf(text), true);
    }
}

// The lookups joining one base takes: from the archive's side, one per
// directory hash and length of the relative directories; from the strings'
// side, one per distinct relative directory. Joined the cheaper way.
std::uint64_t byHashesWork(const Search& search) {
    return std::uint64_t{search.index.suffixLengths.size()} * search.finder.archive.dirHashes.size();
}

std::uint64_t baseWork(const Search& search) {
    return std::min(byHashesWork(search), std::uint64_t{search.index.keyH0s.size()});
}

// Every base not yet matched, against every directory hash of the
// archive, for every length of the relative directories the strings
// propose: from the archive's side (a key per base, length and hash) or,
// where the strings propose fewer relative directories than that, from
// theirs (a hash per base and relative directory). The matches are the
// same either way.
void matchNewBases(Search& search) {
    const auto& dirHashes = search.finder.archive.dirHashes;
    const std::size_t first = search.basesMatched;
    const std::uint64_t newBases = search.bases.size() - first;
    const unsigned jobs = search.finder.options.jobs;
    const Search& read = search;  // what the parts share, read only
    if (byHashesWork(search) <= search.index.keyH0s.size()) {
        const auto& lengths = search.index.suffixLengths;
        appendInOrder(
            lengths.size(), jobs, search.matches,
            [&](std::size_t lengthAt, std::vector<DirMatch>& into) {
                const SuffixLength& length = lengths[lengthAt];
                const std::uint32_t power = powerOf33(length.length);
                for (std::size_t base = first; base < read.bases.size(); ++base) {
                    const std::uint32_t shifted = read.bases[base].state * power;
                    for (const NameHash target : dirHashes)
                        for (const std::uint32_t state : statesFinishingAs(target))
                            for (const SuffixKey& suffix :
                                 suffixesWithKey(read.index, length, state - shifted))
                                into.push_back({suffix.string, suffix.first, suffix.whole,
                                                static_cast<std::uint32_t>(base), target});
                }
            },
            [&](std::size_t lengthAt) {
                tellProgress(search, SearchProgress::Step::Joining, lengthAt * newBases,
                             lengths.size() * newBases);
            });
    } else {
        const std::vector<std::uint32_t>& keyH0s = search.index.keyH0s;
        appendInOrder(
            newBases, jobs, search.matches,
            [&](std::size_t part, std::vector<DirMatch>& into) {
                const std::size_t base = first + part;
                for (const SuffixLength& length : read.index.suffixLengths) {
                    const std::uint32_t shifted = read.bases[base].state * powerOf33(length.length);
                    for (std::size_t key = length.firstKey; key < length.endKey; ++key) {
                        const NameHash hash = finishHash(shifted + keyH0s[key]);
                        if (!isDirHash(read.finder.archive, hash)) continue;
                        for (const SuffixKey& suffix : suffixesWithKey(read.index, length, keyH0s[key]))
                            into.push_back({suffix.string, suffix.first, suffix.whole,
                                            static_cast<std::uint32_t>(base), hash});
                    }
                }
            },
            [&](std::size_t part) {
                tellProgress(search, SearchProgress::Step::Joining, part, newBases);
            });
    }
    search.directoryCandidatesTested +=
        std::uint64_t{search.bases.size() - first} * search.index.suffixes.size();
    search.basesMatched = search.bases.size();
}

// The directory hashes the entries named nameHash lie in.
std::span<const std::pair<NameHash, NameHash>> dirsOfName(const Search& search,
                                                          NameHash nameHash) {
    const auto dirs = std::equal_range(
        search.dirsByName.begin(), search.dirsByName.end(),
        std::pair<NameHash, NameHash>{nameHash, 0},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    return {dirs.first, dirs.second};
}

// Whether the data of an entry named hash contradict text's extension.
bool contradictsType(const Search& search, NameHash hash, std::u16string_view text) {
    const auto types = std::equal_range(
        search.typesByName.begin(), search.typesByName.end(),
        std::pair<NameHash, const content::ContentType*>{hash, nullptr},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = types.first; it != types.second; ++it)
        if (extensionContradicts(it->second, text)) return true;
    return false;
}

// Whether the data of an entry named hash are of a kind text's extension
// goes by.
bool fitsType(const Search& search, NameHash hash, std::u16string_view text) {
    const auto types = std::equal_range(
        search.typesByName.begin(), search.typesByName.end(),
        std::pair<NameHash, const content::ContentType*>{hash, nullptr},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    return std::any_of(types.first, types.second, [&](const auto& type) {
        return extensionFitOf(type.second, text) == content::ExtensionFit::Agrees;
    });
}

void proposeName(Search& search, NameRole role, NameHash hash, std::u16string text,
                 std::optional<std::uint32_t> string, Support support,
                 bool extensionAdded = false, bool inPath = false) {
    if (isKnown(search, hash) || spellsOtherHash(role, text)) return;
    if (role == NameRole::File && contradictsType(search, hash, text)) {
        search.contradicted.insert({role, hash, lowerAscii(text)});
        return;
    }
    propose(*search.into, search.finder.store, role, hash, std::move(text), string, support,
            extensionAdded, inPath);
}

// A file name and its forms with each known extension (none for the name
// as it is), with their hashes. The text is built only for the few forms a
// caller takes: most forms of most names match nothing.
template <class Visit>
void forEachFileForm(const Search& search, const ParsedString& parsed, Visit visit) {
    visit(finishHash(parsed.fileState), nullptr);
    if (!parsed.takesExtensions) return;
    for (const Extension& extension : search.extensions)
        visit(finishHash(parsed.fileState * extension.power + extension.tail), &extension);
}

std::u16string fileFormText(const ParsedString& parsed, const Extension* extension) {
    std::u16string text(parsed.file);
    if (extension != nullptr) text += extension->text;
    return text;
}

// Directories above a verified one that are directories of the archive:
// their hashes are verified. Those inside the string's own part keep its
// evidence; those of the base only have their hash confirmed, as the base's
// text is not what the string says.
void proposeAncestors(Search& search, const std::u16string& directory, std::size_t baseLength,
                      std::uint32_t string) {
    const ArchiveIndex& archive = search.finder.archive;
    for (std::size_t slash = directory.rfind(u'/'); slash != std::u16string::npos && slash != 0;
         slash = directory.rfind(u'/', slash - 1)) {
        std::u16string ancestor = directory.substr(0, slash);
        const NameHash hash = vrk::hashName(ancestor);
        if (!isDirHash(archive, hash)) continue;
        if (slash > baseLength)
            proposeName(search, NameRole::Directory, hash, std::move(ancestor), string,
                        Support::Verified);
        else
            proposeName(search, NameRole::Directory, hash, std::move(ancestor), std::nullopt,
                        Support::VerifiedBelow);
    }
    if (isDirHash(archive, vrk::kRootDirectoryHash))
        proposeName(search, NameRole::Directory, vrk::kRootDirectoryHash, u"", std::nullopt,
                    Support::VerifiedBelow);
}

// Strings whose directory part joined under a base gives a directory hash:
// with a file name of that directory the pair is verified.
void proposeFromDirectoryMatches(Search& search) {
    for (const DirMatch& match : search.matches) {
        const ParsedString& parsed = search.index.strings[match.string];
        const Base& base = search.bases[match.base];
        const std::u16string directory =
            base.text +
            joinedDirectory(parsed.components, match.first, suffixEnd(parsed, match.whole));
        bool verified = false;
        if (!match.whole && parsed.endsWithFile) {
            forEachFileForm(search, parsed, [&](NameHash hash, const Extension* extension) {
                if (!isPair(search.finder.archive, match.hash, hash)) return;
                proposeName(search, NameRole::File, hash, fileFormText(parsed, extension),
                            match.string, Support::Verified, extension != nullptr, true);
                verified = true;
            });
        }
        // A path names a directory: the part before a file name, or a whole
        // string of two components or more ("droids/bartender").
        const bool inPath = match.whole ? suffixEnd(parsed, true) - match.first >= 2
                                        : parsed.endsWithFile;
        if (!verified && base.origin == BaseOrigin::Evidence)
            search.singlesUnderEvidence.insert({NameRole::Directory, match.hash, lowerAscii(directory)});
        // A single match under a folder no string names is what chance
        // gives most: kept aside for its siblings.
        if (!verified && base.composed)
            search.composedSingles[match.base].try_emplace(match.hash, directory, match.string);
        if (!verified && base.origin == BaseOrigin::Composed) continue;
        proposeName(search, NameRole::Directory, match.hash, directory, match.string,
                    verified ? Support::Verified : Support::Single, false, inPath);
        if (const auto found =
                search.into->find({NameRole::Directory, match.hash, lowerAscii(directory)});
            found != search.into->end())
            (base.composed ? found->second.composed : found->second.direct) = true;
        if (verified) proposeAncestors(search, directory, base.text.size(), match.string);
    }
}

// Words shaped like a folder's name: letters, digits, '_' and '-', with a
// letter, two to 32 of them.
bool isFolderWord(std::u16string_view word) {
    if (word.size() < 2 || word.size() > 32) return false;
    bool letter = false;
    for (const char16_t unit : word) {
        const bool isLetter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
        letter = letter || isLetter;
        if (!isLetter && !(unit >= u'0' && unit <= u'9') && unit != u'_' && unit != u'-')
            return false;
    }
    return letter;
}

// The components the strings hold that may be folders: every component
// but a file name, and every bare word of a folder's shape, by how often
// they occur; texts of one hash state (those that differ in case) once,
// spelled as the string that holds them most often does.
void rankFolderWords(Search& search) {
    // Occurrences in a path (a string of two components or more) first,
    // then in all: a word written in a path is likelier a folder.
    using Count = std::pair<std::uint64_t, std::uint64_t>;
    struct Spelling {
        Count count{};
        std::uint32_t string = 0;  // the first string that spells it so
    };
    struct Word {
        Count count{};
        std::map<std::u16string_view, Spelling> spellings;
    };
    std::unordered_map<std::uint32_t, Word> byState;
    for (std::size_t string = 0; string < search.index.strings.size(); ++string) {
        const ParsedString& parsed = search.index.strings[string];
        // A file name is no folder, but a bare word may be one.
        const bool bareWord = parsed.endsWithFile && parsed.takesExtensions;
        const std::size_t folders =
            parsed.components.size() - (parsed.endsWithFile && !bareWord ? 1 : 0);
        const std::uint64_t occurrences = search.finder.store.strings[string].occurrences;
        const std::uint64_t inPath = parsed.components.size() >= 2 ? occurrences : 0;
        for (std::size_t i = 0; i < folders; ++i) {
            const std::u16string_view word = parsed.components[i];
            if (!isFolderWord(word)) continue;
            Word& counted = byState[continueHash(kHashStart, word)];
            counted.count.first += inPath;
            counted.count.second += occurrences;
            const auto [spelling, added] =
                counted.spellings.try_emplace(word, Spelling{{}, static_cast<std::uint32_t>(string)});
            spelling->second.count.first += inPath;
            spelling->second.count.second += occurrences;
        }
    }
    // Of the texts of one hash state (those that differ in case), the
    // spelling the strings hold most often, in paths first.
    std::vector<std::tuple<Count, std::u16string_view, std::uint32_t>> ranked;
    ranked.reserve(byState.size());
    for (const auto& [state, word] : byState) {
        auto best = word.spellings.begin();
        for (auto it = word.spellings.begin(); it != word.spellings.end(); ++it)
            if (it->second.count > best->second.count) best = it;
        ranked.emplace_back(word.count, best->first, best->second.string);
    }
    const auto before = [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b)
                                                : std::get<1>(a) < std::get<1>(b);
    };
    const std::size_t kept = std::min(ranked.size(), kMaxFolderWords);
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                      ranked.end(), before);
    for (std::size_t i = 0; i < kept; ++i)
        search.rankedFolderWords.emplace_back(
            std::u16string(std::get<1>(ranked[i])),
            search.finder.store.strings[std::get<2>(ranked[i])].firstSource);
}

// The folder words to compose with: the components of the folders
// found (most folders first), the other members 0 to 9 of those that end
// in a number ("player0" found, "player1" made by a program), then the
// words the strings hold most, up to the limits. True when they changed.
bool chooseFolderWords(Search& search, const std::vector<std::u16string>& found) {
    std::vector<std::u16string> words;
    std::vector<std::uint32_t> sources;
    std::set<std::uint32_t> states;
    const auto take = [&](const std::u16string& word, std::uint32_t source) {
        if (!states.insert(continueHash(kHashStart, word)).second) return;
        words.push_back(word);
        sources.push_back(source);
    };
    for (const std::u16string& word : found) {
        if (words.size() == kMaxFolderWords) break;
        take(word, 0);
    }
    const std::size_t foundWords = words.size();
    std::size_t series = 0;
    for (std::size_t i = 0; i < foundWords && series < kMaxSeriesFolderWords; ++i) {
        const std::u16string word = words[i];
        std::size_t digits = word.size();
        while (digits > 0 && word[digits - 1] >= u'0' && word[digits - 1] <= u'9') --digits;
        if (digits == word.size() || word.size() - digits > 2 || digits == 0) continue;
        for (char16_t last = u'0'; last <= u'9' && series < kMaxSeriesFolderWords; ++last) {
            std::u16string member = word;
            member.back() = last;
            const std::size_t before = words.size();
            take(member, 0);
            series += words.size() - before;
        }
    }
    for (const auto& [word, source] : search.rankedFolderWords) {
        if (words.size() == kMaxFolderWords + series) break;
        take(word, source);
    }
    if (words == search.folderWords) return false;
    search.folderWords = std::move(words);
    search.folderWordSources = std::move(sources);
    return true;
}

// The components of the directories known or found, by how many
// directories have them, spelled as the first of those.
std::vector<std::u16string> foundFolderWords(const Search& search) {
    std::map<std::u16string, std::pair<std::size_t, std::u16string>> counted;  // by lower case
    const auto count = [&](std::u16string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(u'/', at + 1), text.size());
            const std::u16string_view component = text.substr(at + 1, end - at - 1);
            at = end;
            if (!isFolderWord(component)) continue;
            auto& entry = counted[lowerAscii(component)];
            if (entry.first++ == 0) entry.second = std::u16string(component);
        }
    };
    for (const auto& [hash, text] : search.finder.known)
        if (isDirHash(search.finder.archive, hash) && isRelativeDirectory(text)) count(text);
    // Single matches too: a word is only tried here, what confirms a
    // folder composed of it is the same.
    for (const auto& [key, evidence] : search.candidates)
        if (key.role == NameRole::Directory) count(spellingOf(evidence));
    std::vector<std::pair<std::size_t, std::u16string>> ranked;
    for (auto& [lower, entry] : counted) ranked.emplace_back(entry.first, std::move(entry.second));
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::u16string> words;
    for (auto& [folders, word] : ranked) words.push_back(std::move(word));
    return words;
}

// Once the rounds find nothing more: composes again, from every base of
// evidence, with the words of the folders found first and their numbered
// siblings. True when that changes what the next round does.
bool composeWithFoundFolders(Search& search) {
    if (search.composedWithFoundFolders) return false;
    search.composedWithFoundFolders = true;
    if (!chooseFolderWords(search, foundFolderWords(search))) return false;
    search.composedPaths = startComposing(search.folderWords, search.unnamedDirs, kMaxComposedPathParents);
    search.composedAsPath.clear();
    search.pathBases = 0;
    return true;
}

// Below each base of evidence not yet composed, each folder word as a base
// of its own (Composed), while the lookups they take stay within the
// limit; the root first, as it comes first.
void addComposedBases(Search& search) {
    const std::uint64_t work = baseWork(search);
    for (; search.basesComposed < search.bases.size(); ++search.basesComposed) {
        const Base base = search.bases[search.basesComposed];
        if (base.origin != BaseOrigin::Evidence || base.composed) continue;
        for (const std::u16string& word : search.folderWords) {
            if (search.composedBaseWork + work > kComposedBaseWork) {
                search.composedWorkReached = true;
                return;
            }
            if (addBase(search, base.text + u"/" + word, BaseOrigin::Composed)) {
                search.composedBaseWork += work;
                ++search.composedBases;
            }
        }
    }
}

// Whether two chance matches below one composed base are improbable
// enough for siblings to confirm each other: each base meets the
// directory hashes by chance (suffixes x directory hashes / 2^32 times),
// and of the composed bases some would meet them twice. Among many hashes
// (a hostile archive of random ones) they do, and siblings count for
// nothing.
bool siblingsTellApart(const Search& search) {
    const double perBase = double(search.index.suffixes.size()) *
                           double(search.finder.archive.dirHashes.size()) / 4294967296.0;
    return double(search.composedBases) * perBase * perBase / 2 < kMaxExpectedChanceSingles;
}

// The directory above a directory's text, in lower case.
std::u16string parentKey(std::u16string_view directory) {
    return lowerAscii(directory.substr(0, directory.rfind(u'/')));
}

// Two directories below one composed base that both match, side by side
// in one parent: siblings in a folder no string names, which chance rarely
// gives twice under one base. Both are verified.
void proposeComposedSiblings(Search& search) {
    if (!siblingsTellApart(search)) return;
    for (const auto& [base, matches] : search.composedSingles) {
        std::map<std::u16string, std::size_t> siblings;
        for (const auto& [hash, found] : matches) ++siblings[parentKey(found.first)];
        for (const auto& [hash, found] : matches) {
            if (siblings[parentKey(found.first)] < 2) continue;
            proposeName(search, NameRole::Directory, hash, found.first, found.second,
                        Support::Verified);
            const auto added = search.into->find({NameRole::Directory, hash, lowerAscii(found.first)});
            if (added != search.into->end()) added->second.composed = true;
        }
    }
}

// Whether some string names a file of the directory hash dirHash: its
// file name as it is, or with a confirmed extension.
bool namesAFileIn(const Search& search, NameHash dirHash) {
    const auto names = std::equal_range(
        search.namesByDir.begin(), search.namesByDir.end(),
        std::pair<NameHash, NameHash>{dirHash, 0},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = names.first; it != names.second; ++it) {
        if (!filesWithHash(search.index, it->second).empty()) return true;
        for (const Extension& extension : search.extensions) {
            if (!extension.confirmed) continue;
            for (const std::uint32_t state : statesFinishingAs(it->second))
                if (!stemsWithState(search.index, (state - extension.tail) * extension.inversePower)
                         .empty())
                    return true;
        }
    }
    return false;
}

// Composes directories of each base of evidence not yet composed and one
// to three folder words (compose.h), within the work of the pass.
void composePaths(Search& search) {
    search.composedAsPath.resize(search.bases.size(), false);
    std::vector<BaseToCompose> bases;
    for (std::uint32_t base = 0; base < search.bases.size(); ++base)
        if (!search.composedAsPath[base] && search.bases[base].origin == BaseOrigin::Evidence)
            bases.push_back({base, search.bases[base].state});
    const std::size_t composed = composeBelowEach(search.composedPaths, bases, kComposedPathWork,
                                                  search.finder.options.jobs);
    for (std::size_t i = 0; i < composed; ++i) search.composedAsPath[bases[i].base] = true;
    search.pathBases += composed;
    search.composedWorkReached = search.composedWorkReached || search.composedPaths.limitReached;
}

// Whether a folder between a match's base and its last word is one that
// evidence other than a composed path confirms: then the match is one of
// fewer words below it, found and judged as such.
bool crossesABaseOfEvidence(const Search& search, const ComposedMatch& match) {
    std::uint32_t state = search.bases[match.base].state;
    for (std::size_t i = 0; i + 1 < match.depth; ++i) {
        const WordSteps& steps = search.composedPaths.steps[match.words[i]];
        state = state * steps.power + steps.tail;
        if (search.evidenceStates.contains(state)) return true;
    }
    return false;
}

// What confirms a composed directory, as chance would rarely give it:
// - siblings: two directories below one composed folder that has no hash
//   of its own, each matching (chance: per such folder, the square of its
//   matches by chance);
// - one word below two bases: the same folder word matching below two
//   different bases ("locale" in two folders of evidence);
// - a file in it that some string names, where the composed texts tried
//   at its depth would give a chance match rarely.
// Each rule counts only where chance alone would give a confirmed one in
// fewer than one search in twenty, and only for a last word that tells
// itself apart (single_rule.h). A match nothing confirms is not written,
// only counted.
void proposeComposedPaths(Search& search) {
    composePaths(search);
    search.composedPathsAlone.clear();
    const ComposeSearch& outcome = search.composedPaths;
    if (outcome.matches.empty()) return;
    std::size_t unnamed = 0;
    for (const NameHash hash : search.finder.archive.dirHashes) unnamed += isKnown(search, hash) ? 0 : 1;
    // The chance of one text matching some target.
    const double perText = double(unnamed) / 4294967296.0;
    const double lastWords = double(outcome.lastWords);
    const double perParent = lastWords * perText;
    const bool siblingsCount = double(outcome.composedParents[0] + outcome.composedParents[1]) *
                                   perParent * perParent / 2 <
                               kMaxExpectedChanceSingles;
    const double perWord = double(search.pathBases) * perText;
    const bool repeatsCount = lastWords * perWord * perWord / 2 < kMaxExpectedChanceSingles;

    struct Found {
        std::u16string text;
        std::u16string parent;  // lower case
        const ComposedMatch* match;
    };
    std::vector<Found> found;
    std::map<std::u16string, std::set<NameHash>> byParent;  // below composed parents
    std::map<std::u16string, std::set<std::uint32_t>> basesOfWord;  // depth 1, lower case
    for (const ComposedMatch& match : outcome.matches) {
        if (isKnown(search, match.hash) || crossesABaseOfEvidence(search, match)) continue;
        const Base& base = search.bases[match.base];
        std::u16string text = composedText(base.text, search.folderWords, match);
        std::u16string parent = lowerAscii(text.substr(0, text.rfind(u'/')));
        if (match.depth >= 2) byParent[parent].insert(match.hash);
        else basesOfWord[lowerAscii(search.folderWords[match.words[0]])].insert(match.base);
        found.push_back({std::move(text), std::move(parent), &match});
    }
    for (const Found& one : found) {
        const ComposedMatch& match = *one.match;
        const bool siblings = siblingsCount && match.depth >= 2 && byParent[one.parent].size() >= 2;
        const bool repeated =
            repeatsCount && match.depth == 1 &&
            basesOfWord[lowerAscii(search.folderWords[match.words[0]])].size() >= 2;
        const bool pair = double(outcome.tried[match.depth - 1]) * perText <
                              kMaxExpectedChanceSingles &&
                          namesAFileIn(search, match.hash);
        // Short last words collide with the folder's real name in
        // structured ways, far more often than chance (single_rule.h).
        if (!isDistinguishing(distinguishingPart(NameRole::Directory, one.text)) ||
            (!siblings && !repeated && !pair)) {
            search.composedPathsAlone.insert(match.hash);
            continue;
        }
        const std::u16string lower = lowerAscii(one.text);
        const auto earlier = search.into->find({NameRole::Directory, match.hash, lower});
        const bool verifiedBefore = earlier != search.into->end() && earlier->second.verified;
        proposeName(search, NameRole::Directory, match.hash, one.text, std::nullopt,
                    Support::Verified);
        const auto added = search.into->find({NameRole::Directory, match.hash, lower});
        if (added == search.into->end()) continue;
        // Verified by being composed, whatever strings proposed it alone.
        if (!verifiedBefore) {
            added->second.composed = true;
            added->second.direct = false;
            if (added->second.source == 0)
                added->second.source = search.folderWordSources[match.words[match.depth - 1]];
        }
        // The folders above it: their hashes are confirmed with it.
        for (std::size_t slash = one.text.rfind(u'/'); slash != std::u16string::npos && slash != 0;
             slash = one.text.rfind(u'/', slash - 1)) {
            const std::u16string ancestor = one.text.substr(0, slash);
            const NameHash hash = vrk::hashName(ancestor);
            if (!isDirHash(search.finder.archive, hash)) continue;
            const CandidateKey key{NameRole::Directory, hash, lowerAscii(ancestor)};
            const auto there = search.into->find(key);
            const bool confirmed = there != search.into->end() &&
                                   (there->second.verified || there->second.verifiedBelow);
            proposeName(search, NameRole::Directory, hash, ancestor, std::nullopt,
                        Support::VerifiedBelow);
            const auto now = search.into->find(key);
            if (!confirmed && now != search.into->end()) now->second.composed = true;
        }
    }
}

// Each file name hash of the archive, against the strings' file names as
// they are and with each known extension. A name is verified by its
// entry's directory when that is the root and the string a bare name, or
// when the string was seen in an entry of that very directory; but only a
// name that tells itself apart (single_rule.h): a directory's text holds
// many short words, and among them some collide with the short names of
// the directory's files (a short one may count where no other short text
// collides with it).
void proposeFileNames(Search& search) {
    auto consider = [&](NameHash nameHash, std::uint32_t string, std::u16string text,
                        bool extensionAdded, bool onlyVerified) {
        const ParsedString& parsed = search.index.strings[string];
        bool verified = false;
        const bool inPath = parsed.components.size() > 1;
        const std::u16string_view part = distinguishingPart(NameRole::File, text);
        if (!isDistinguishing(part) && !isNameLike(part)) {
            if (!onlyVerified)
                proposeName(search, NameRole::File, nameHash, std::move(text), string,
                            Support::Single, extensionAdded, inPath);
            return;
        }
        for (const auto& byName : dirsOfName(search, nameHash)) {
            const NameHash dirHash = byName.second;
            if (dirHash == vrk::kRootDirectoryHash && parsed.components.size() == 1) {
                proposeName(search, NameRole::Directory, dirHash, u"", string, Support::Verified);
                verified = true;
            }
            if (wasSeenUnder(search.finder.store, string, dirHash)) verified = true;
        }
        if (verified || !onlyVerified)
            proposeName(search, NameRole::File, nameHash, std::move(text), string,
                        verified ? Support::Verified : Support::Single, extensionAdded, inPath);
    };
    // Only what is new since the last round: the names as they are once,
    // then each extension once, and again when it is confirmed (for the
    // single matches it may now give).
    std::vector<std::size_t> extensions;
    for (std::size_t i = 0; i < search.extensions.size(); ++i)
        if (i >= search.extensionsProposed ||
            (search.extensions[i].confirmed && !search.proposedAsConfirmed[i]))
            extensions.push_back(i);
    const auto& nameHashes = search.finder.archive.nameHashes;
    for (std::size_t at = 0; at < nameHashes.size(); ++at) {
        if (at % 4096 == 0)
            tellProgress(search, SearchProgress::Step::FileNames, at, nameHashes.size());
        const NameHash nameHash = nameHashes[at];
        if (!search.exactFilesProposed)
            for (const auto& [hash, string] : filesWithHash(search.index, nameHash))
                consider(nameHash, string, std::u16string(search.index.strings[string].file), false,
                         false);
        for (const std::size_t i : extensions) {
            const Extension& extension = search.extensions[i];
            for (const std::uint32_t state : statesFinishingAs(nameHash))
                for (const auto& [stemState, string] : stemsWithState(
                         search.index, (state - extension.tail) * extension.inversePower))
                    consider(nameHash, string,
                             std::u16string(search.index.strings[string].file) + extension.text,
                             true, !extension.confirmed);
        }
    }
    search.exactFilesProposed = true;
    search.extensionsProposed = search.extensions.size();
    search.proposedAsConfirmed.resize(search.extensions.size());
    for (std::size_t i = 0; i < search.extensions.size(); ++i)
        search.proposedAsConfirmed[i] = search.extensions[i].confirmed;
}

// A verified file name's stem with another confirmed extension that names
// a file of a directory holding the verified one: both hashes of that
// entry confirm it ("torch1.png" and "torch1.sprite", side by side).
void proposeOtherExtensions(Search& search) {
    struct Verified {
        NameHash hash;
        std::u16string text;
        std::set<std::uint32_t> strings;
    };
    std::vector<Verified> verified;
    for (const auto& [key, evidence] : search.candidates)
        if (key.role == NameRole::File && evidence.verified)
            verified.push_back({key.hash, spellingOf(evidence), evidence.strings});
    for (const Verified& name : verified) {
        if (extensionOf(name.text).empty()) continue;
        const std::u16string_view stem = stemOf(name.text);
        const std::uint32_t stemState = continueHash(kHashStart, stem);
        const auto dirs = dirsOfName(search, name.hash);
        for (const Extension& other : search.extensions) {
            if (!other.confirmed) continue;
            const NameHash hash = finishHash(stemState * other.power + other.tail);
            if (hash == name.hash) continue;
            for (const auto& byName : dirs) {
                if (!isPair(search.finder.archive, byName.second, hash)) continue;
                for (const std::uint32_t string : name.strings)
                    proposeName(search, NameRole::File, hash, std::u16string(stem) + other.text,
                                string, Support::Verified, true, true);
                break;
            }
        }
    }
}

// Names entries' own data give them (self_name.h): verified, as each was
// checked against the one hash of its own entry.
void proposeSelfNames(Search& search) {
    for (const SelfName& self : search.finder.selfNames) {
        const NameHash hash = search.finder.entries[self.entry].nameHash;
        // No string is behind it: it leaves what the strings tell of the
        // name as it is.
        proposeName(search, NameRole::File, hash, self.text, std::nullopt, Support::Verified,
                    true);
        const auto found = search.into->find({NameRole::File, hash, lowerAscii(self.text)});
        if (found == search.into->end()) continue;
        found->second.self = true;
        if (found->second.source == 0) found->second.source = self.entry + 1;
    }
}

// Members of the numbered templates the strings write (templates.h) that
// name an entry of a directory their string writes, below a base of
// evidence: verified, as the members of a series are.
void proposeTemplates(Search& search) {
    std::map<NumberTemplate, std::pair<std::uint32_t, std::set<NameHash>>> templates;
    bool wordsWanted = false;
    for (std::uint32_t string = 0; string < search.index.strings.size(); ++string) {
        const ParsedString& parsed = search.index.strings[string];
        if (!parsed.endsWithFile || parsed.file.find(u'%') == std::u16string_view::npos) continue;
        const auto pattern = templateOf(parsed.file);
        if (!pattern) continue;
        wordsWanted = wordsWanted || pattern->word;
        auto& [first, dirs] = templates.try_emplace(*pattern, string, std::set<NameHash>{})
                                  .first->second;
        const std::u16string relative =
            joinedDirectory(parsed.components, 0, parsed.components.size() - 1);
        for (const Base& base : search.bases) {
            if (base.origin != BaseOrigin::Evidence) continue;
            const NameHash hash = finishHash(continueHash(base.state, relative));
            if (isDirHash(search.finder.archive, hash)) dirs.insert(hash);
        }
    }
    if (templates.empty()) return;
    std::vector<PlacedTemplate> placed;
    std::vector<std::uint32_t> strings;
    for (const auto& [pattern, found] : templates) {
        placed.push_back({pattern, std::vector<NameHash>(found.second.begin(), found.second.end())});
        strings.push_back(found.first);
    }
    // Words for %s: the names without extension the strings write.
    std::vector<std::u16string_view> words;
    for (std::uint32_t string = 0; wordsWanted && string < search.index.strings.size(); ++string) {
        const ParsedString& parsed = search.index.strings[string];
        if (parsed.endsWithFile && parsed.takesExtensions && isNameLike(parsed.file))
            words.push_back(parsed.file);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    const std::vector<std::u16string> wordTexts(words.begin(), words.end());
    std::vector<std::u16string> extensions;
    for (const Extension& extension : search.extensions)
        if (extension.confirmed) extensions.push_back(extension.text);
    std::vector<EntryHashes> unnamed;
    for (const EntryHashes& entry : search.finder.entries)
        if (!isKnown(search, entry.nameHash)) unnamed.push_back(entry);
    const TemplateFindings found = findTemplateMembers(
        {placed, wordTexts, extensions, unnamed, kMaxExpectedChanceSingles});
    search.templatesLeftOut = found.templatesLeftOut;
    for (const TemplateMember& member : found.members) {
        const std::u16string lower = lowerAscii(member.text);
        const bool before = search.candidates.contains({NameRole::File, member.hash, lower});
        proposeName(search, NameRole::File, member.hash, member.text, std::nullopt,
                    Support::Verified, true);
        const auto added = search.candidates.find({NameRole::File, member.hash, lower});
        if (before || added == search.candidates.end()) continue;
        added->second.series = true;
        added->second.source = search.finder.store.strings[strings[member.templateIndex]].firstSource;
    }
}

// The last run of digits in a file name's stem: [first, end).
std::optional<std::pair<std::size_t, std::size_t>> numberIn(std::u16string_view name) {
    const std::size_t stem = stemOf(name).size();
    std::size_t end = stem;
    while (end > 0 && !(name[end - 1] >= u'0' && name[end - 1] <= u'9')) --end;
    if (end == 0) return std::nullopt;
    std::size_t first = end;
    while (first > 0 && name[first - 1] >= u'0' && name[first - 1] <= u'9') --first;
    if (end - first > 3) return std::nullopt;  // a year, a size: no series
    return std::pair{first, end};
}

// A verified file name with a number proposes the other members of its
// series in its own directories ("stone9.png": stone0 to stone99, with
// and without zero padding); a member that is the other half of an
// entry's pair there is verified.
void proposeSeries(Search& search) {
    struct Member {
        NameHash hash;
        std::u16string text;
        std::uint32_t source;
    };
    std::vector<Member> found;
    for (const auto& [key, evidence] : search.candidates) {
        if (key.role != NameRole::File || !evidence.verified) continue;
        const std::u16string text = spellingOf(evidence);
        const auto number = numberIn(text);
        if (!number) continue;
        const auto [first, end] = *number;
        const std::size_t width = end - first;
        const unsigned limit = width >= 3 ? 1000 : 100;
        const auto dirs = dirsOfName(search, key.hash);
        const std::uint32_t source =
            evidence.strings.empty() ? evidence.source
                                     : search.finder.store.strings[*evidence.strings.begin()].firstSource;
        // Each member's hash is the stem's state before the number, the
        // number's units, then the rest's steps: the text is built only for
        // a member found.
        const std::u16string_view rest = std::u16string_view(text).substr(end);
        const std::uint32_t before = continueHash(kHashStart, std::u16string_view(text).substr(0, first));
        const std::uint32_t restPower = powerOf33(rest.size());
        const std::uint32_t restH0 = continueHash(0, rest);
        for (unsigned n = 0; n < limit; ++n) {
            const std::string decimal = std::to_string(n);
            for (const std::size_t pad : {std::size_t{0}, width, std::size_t{2}}) {
                std::uint32_t state = before;
                for (std::size_t zero = decimal.size(); zero < pad; ++zero) state = stepHash(state, u'0');
                for (const char digit : decimal) state = stepHash(state, char16_t(digit));
                const NameHash hash = finishHash(state * restPower + restH0);
                if (hash == key.hash || isKnown(search, hash)) continue;
                if (std::none_of(dirs.begin(), dirs.end(), [&](const auto& byName) {
                        return isPair(search.finder.archive, byName.second, hash);
                    }))
                    continue;
                std::u16string member = text.substr(0, first);
                if (decimal.size() < pad) member.append(pad - decimal.size(), u'0');
                member.append(decimal.begin(), decimal.end());
                member += rest;
                found.push_back({hash, std::move(member), source});
            }
        }
    }
    for (Member& member : found) {
        const std::u16string lower = lowerAscii(member.text);
        const bool before = search.candidates.contains({NameRole::File, member.hash, lower});
        proposeName(search, NameRole::File, member.hash, std::move(member.text), std::nullopt,
                    Support::Verified, true);
        const auto added = search.candidates.find({NameRole::File, member.hash, lower});
        if (before || added == search.candidates.end()) continue;
        added->second.series = true;
        added->second.source = member.source;
    }
}

// Adds the evidence of from to into. A spelling's occurrences are taken
// as the larger of the two, not summed: a string may be behind both.
void merge(Candidates& into, const Candidates& from) {
    for (const auto& [key, evidence] : from) {
        Evidence& merged = into[key];
        merged.verified = merged.verified || evidence.verified;
        merged.verifiedBelow = merged.verifiedBelow || evidence.verifiedBelow;
        merged.extensionAdded = merged.extensionAdded && evidence.extensionAdded;
        merged.inPath = merged.inPath || evidence.inPath;
        merged.self = merged.self || evidence.self;
        merged.series = merged.series || evidence.series;
        merged.composed = merged.composed || evidence.composed;
        merged.direct = merged.direct || evidence.direct;
        merged.strings.insert(evidence.strings.begin(), evidence.strings.end());
        for (const auto& [text, occurrences] : evidence.spellings)
            merged.spellings[text] = std::max(merged.spellings[text], occurrences);
    }
}

// Each base that is a directory of the archive takes the text its
// candidates support best. True when one changed.
bool respellBases(Search& search) {
    bool changed = false;
    for (Base& base : search.bases) {
        const NameHash hash = finishHash(base.state);
        if (!isDirHash(search.finder.archive, hash) || isKnown(search, hash)) continue;
        const auto best = strongestOf(search.candidates, search.finder.store,
                                      NameRole::Directory, hash);
        if (!best || best->text == base.text ||
            continueHash(kHashStart, best->text) != base.state)
            continue;
        base.text = best->text;
        changed = true;
    }
    return changed;
}

// The directories of single matches under bases of evidence as bases, the
// best supported first, while the work they take stays within the limit.
bool addSingleMatchBases(Search& search) {
    struct Single {
        std::u16string text;
        Strength strength;
    };
    std::vector<Single> singles;
    for (const CandidateKey& key : search.singlesUnderEvidence) {
        const auto found = search.candidates.find(key);
        if (found == search.candidates.end() || found->second.verified ||
            found->second.verifiedBelow)
            continue;
        singles.push_back({spellingOf(found->second),
                           strengthOf(found->second, search.finder.store)});
    }
    std::stable_sort(singles.begin(), singles.end(), [](const Single& a, const Single& b) {
        return a.strength.occurrences > b.strength.occurrences;
    });
    const std::uint64_t work = baseWork(search);
    bool changed = false;
    for (const Single& single : singles) {
        const std::uint64_t more = work * newBasesIn(search, single.text);
        if (search.singleMatchBaseWork + more > search.finder.options.singleMatchBaseWork) {
            search.singleMatchStatesLeftOut.insert(continueHash(kHashStart, single.text));
            continue;
        }
        search.singleMatchBaseWork += more;
        changed = addBaseAndAbove(search, single.text, BaseOrigin::SingleMatch) || changed;
    }
    return changed;
}

// What this round found that the next can build on: verified directories
// (and those above them) as bases of evidence, single matches as bases of
// their own, extensions of verified file names. False when there is
// nothing new.
bool extendBasesAndExtensions(Search& search) {
    bool changed = false;
    for (const auto& [key, evidence] : search.candidates) {
        if (key.role == NameRole::Directory) {
            if (evidence.verified || evidence.verifiedBelow) {
                changed = addBaseAndAbove(search, spellingOf(evidence), BaseOrigin::Evidence) ||
                          changed;
                if (!evidence.composed || evidence.direct)
                    addEvidenceStates(search, spellingOf(evidence));
            }
        } else if (evidence.verified &&
                   addExtension(search, extensionOf(spellingOf(evidence)), true)) {
            changed = true;
        }
    }
    return addSingleMatchBases(search) || changed;
}

// Moves the single matches single_rule.h allows from heldBack to named,
// unless chance would explain them too often; counts them in the report.
// Those whose type alone makes them eligible are held back apart when
// with them, and only with them, chance would explain them too often.
void writeEligibleSingles(const FinderOptions& options, Findings& findings) {
    FindingReport& figures = findings.report;
    figures.singlesTooLikelyByChance = figures.expectedChanceSingles -
                                           figures.expectedChanceTypedSingles >=
                                       kMaxExpectedChanceSingles;
    figures.typedSinglesTooLikelyByChance =
        !figures.singlesTooLikelyByChance &&
        figures.expectedChanceSingles >= kMaxExpectedChanceSingles;
    if (figures.typedSinglesTooLikelyByChance)
        figures.expectedChanceSingles -= figures.expectedChanceTypedSingles;
    if (options.writeSingles && !figures.singlesTooLikelyByChance) {
        std::vector<FoundName> held;
        for (FoundName& name : findings.heldBack) {
            FoundName untyped = name;
            untyped.typeAgrees = false;
            if (!isEligibleSingle(name) ||
                (figures.typedSinglesTooLikelyByChance && !isEligibleSingle(untyped))) {
                held.push_back(std::move(name));
                continue;
            }
            (name.role == NameRole::Directory ? figures.directoriesNamedAfter
                                              : figures.filesNamedAfter)++;
            ++figures.singleMatches;
            findings.named.push_back(std::move(name));
        }
        findings.heldBack = std::move(held);
    }
    figures.singlesHeldBack = findings.heldBack.size();
}

// How many entries have both hashes named, by the known names and by
// those and the names written.
void countReadableEntries(const NameFinder& finder, Findings& findings) {
    std::unordered_set<NameHash> dirs, files;
    for (const FoundName& name : findings.named)
        (name.role == NameRole::Directory ? dirs : files).insert(name.hash);
    FindingReport& figures = findings.report;
    figures.entries = finder.entries.size();
    for (const EntryHashes& entry : finder.entries) {
        const bool dirKnown = finder.known.contains(entry.dirHash);
        const bool fileKnown = finder.known.contains(entry.nameHash);
        figures.entriesReadableBefore += dirKnown && fileKnown ? 1 : 0;
        figures.entriesReadableAfter += (dirKnown || dirs.contains(entry.dirHash)) &&
                                                (fileKnown || files.contains(entry.nameHash))
                                            ? 1
                                            : 0;
    }
}

// The chance matches expected among words completed by an extension their
// entry's type goes by: each word with each confirmed extension meets by
// chance only the entries left unnamed whose data are of that kind.
double expectedTypedSingles(const Search& search, const Findings& findings) {
    std::unordered_set<NameHash> named;
    for (const FoundName& name : findings.named)
        if (name.role == NameRole::File) named.insert(name.hash);
    std::map<const content::ContentType*, std::uint64_t> leftByType;
    for (const auto& [hash, type] : search.typesByName)
        if (!isKnown(search, hash) && !named.contains(hash)) ++leftByType[type];
    double meetable = 0;
    for (const Extension& extension : search.extensions) {
        if (!extension.confirmed) continue;
        for (const auto& [type, left] : leftByType)
            if (extensionFitOf(type, extension.text) == content::ExtensionFit::Agrees)
                meetable += double(left);
    }
    return double(search.index.nameLikeStems) * meetable / 4294967296.0;
}

// The figures of the report, with every single match still held back.
void report(const Search& search, Findings& findings, std::size_t rounds, bool roundsLeft) {
    const NameFinder& finder = search.finder;
    FindingReport& figures = findings.report;
    figures.directories = finder.archive.dirHashes.size();
    figures.files = finder.archive.nameHashes.size();
    for (const NameHash hash : finder.archive.dirHashes)
        figures.directoriesNamedBefore += isKnown(search, hash) ? 1 : 0;
    for (const NameHash hash : finder.archive.nameHashes)
        figures.filesNamedBefore += isKnown(search, hash) ? 1 : 0;
    figures.directoriesNamedAfter = figures.directoriesNamedBefore;
    figures.filesNamedAfter = figures.filesNamedBefore;
    for (const FoundName& name : findings.named) {
        (name.role == NameRole::Directory ? figures.directoriesNamedAfter : figures.filesNamedAfter)++;
        ++figures.verifiedMatches;
    }
    figures.ambiguousHashes = findings.ambiguous.size();
    figures.rounds = rounds;
    const std::uint64_t fileCandidates =
        search.index.files.size() + std::uint64_t{search.index.stems.size()} * search.extensions.size();
    figures.directoryCandidatesTested = search.directoryCandidatesTested;
    figures.fileCandidatesTested = fileCandidates;
    const double unnamedDirs = double(figures.directories - figures.directoriesNamedBefore);
    const double unnamedFiles = double(figures.files - figures.filesNamedBefore);
    // Each word tried as its own entry's name is tested against that one
    // hash only.
    figures.selfCandidatesTested = finder.selfCandidatesTested;
    figures.contradictedByType = search.contradicted.size();
    figures.expectedChanceMatches = (double(search.directoryCandidatesTested) * unnamedDirs +
                                     double(fileCandidates) * unnamedFiles +
                                     double(finder.selfCandidatesTested)) /
                                    4294967296.0;
    // Single matches under composed bases are never written.
    const auto writableBases = static_cast<std::size_t>(
        std::count_if(search.bases.begin(), search.bases.end(),
                      [](const Base& base) { return base.origin != BaseOrigin::Composed; }));
    const double eligibleDirs =
        double(writableBases) * double(search.index.eligibleDirectorySuffixes);
    const auto confirmed = static_cast<std::size_t>(
        std::count_if(search.extensions.begin(), search.extensions.end(),
                      [](const Extension& extension) { return extension.confirmed; }));
    const double eligibleFiles = double(search.index.eligibleFiles) +
                                 double(search.index.eligibleStems) * double(confirmed);
    const double leftDirs =
        double(figures.directories - figures.directoriesNamedAfter);
    const double leftFiles = double(figures.files - figures.filesNamedAfter);
    figures.expectedChanceTypedSingles = expectedTypedSingles(search, findings);
    figures.expectedChanceSingles =
        (eligibleDirs * leftDirs + eligibleFiles * leftFiles) / 4294967296.0 +
        figures.expectedChanceTypedSingles;
    figures.keptStrings = finder.store.strings.size();
    figures.candidateCapReached = finder.store.capReached;
    figures.stringsNotKept = finder.store.stringsNotKept;
    figures.singleMatchBases = search.singleMatchBases;
    figures.singleMatchBaseWork = search.singleMatchBaseWork;
    figures.singleMatchBasesLeftOut = static_cast<std::size_t>(std::count_if(
        search.singleMatchStatesLeftOut.begin(), search.singleMatchStatesLeftOut.end(),
        [&](std::uint32_t state) { return !search.baseByState.contains(state); }));
    figures.extensionsLeftOut = search.extensionsLeftOut.size();
    figures.composedBases = search.composedBases;
    // Composed folders matched with nothing to confirm them, below a
    // composed base or composed whole, each hash once.
    std::set<NameHash> alone(search.composedPathsAlone.begin(), search.composedPathsAlone.end());
    for (const auto& [base, matches] : search.composedSingles) {
        std::map<std::u16string, std::size_t> siblings;
        for (const auto& [hash, found] : matches) ++siblings[parentKey(found.first)];
        for (const auto& [hash, found] : matches)
            if (siblings[parentKey(found.first)] < 2) alone.insert(hash);
    }
    for (const FoundName& name : findings.named)
        if (name.role == NameRole::Directory) alone.erase(name.hash);
    figures.composedSingles = alone.size();
    figures.composedWorkLimitReached = search.composedWorkReached;
    figures.templatesLeftOut = search.templatesLeftOut;
    figures.roundLimitReached = roundsLeft;
}

}  // namespace

Findings findNames(const NameFinder& finder) {
    Search search{finder};
    search.into = &search.candidates;
    search.index = indexStrings(finder.store, [&](std::uint64_t done, std::uint64_t total) {
        tellProgress(search, SearchProgress::Step::Indexing, done, total);
    });
    for (const EntryHashes& entry : finder.entries)
        search.dirsByName.emplace_back(entry.nameHash, entry.dirHash);
    std::sort(search.dirsByName.begin(), search.dirsByName.end());
    for (const auto& [nameHash, dirHash] : search.dirsByName)
        search.namesByDir.emplace_back(dirHash, nameHash);
    std::sort(search.namesByDir.begin(), search.namesByDir.end());
    for (const NameHash hash : finder.archive.dirHashes)
        if (!isKnown(search, hash)) search.unnamedDirs.push_back(hash);
    search.dirsByName.erase(std::unique(search.dirsByName.begin(), search.dirsByName.end()),
                            search.dirsByName.end());
    for (std::size_t entry = 0; entry < finder.entries.size(); ++entry)
        if (finder.types[entry])
            search.typesByName.emplace_back(finder.entries[entry].nameHash, finder.types[entry]);
    std::sort(search.typesByName.begin(), search.typesByName.end());
    search.typesByName.erase(std::unique(search.typesByName.begin(), search.typesByName.end()),
                             search.typesByName.end());
    takeKnownNames(search);
    offerExtensions(search);
    // The usual extension of each kind of data the entries hold, for
    // references written without one: tried on pairs of hashes, as the
    // extensions the strings spell are.
    std::set<const content::ContentType*> types;
    for (const auto& [hash, type] : search.typesByName) types.insert(type);
    for (const content::ContentType* type : types)
        if (type->family != content::Family::Empty && !type->extensions.empty() &&
            type->name != "text") {
            const std::string_view usual = type->extensions.front();
            addExtension(search, std::u16string(usual.begin(), usual.end()), false);
        }

    // Each round starts over from the strings with all bases and
    // extensions so far: evidence is a set of strings per name, so finding
    // a name again does not count it twice.
    constexpr std::size_t kMaxRounds = 64;
    std::size_t rounds = 0;
    bool more = true;
    rankFolderWords(search);
    chooseFolderWords(search, {});
    search.composedPaths = startComposing(search.folderWords, search.unnamedDirs, kMaxComposedPathParents);
    while (more && rounds < kMaxRounds) {
        search.round = ++rounds;
        addComposedBases(search);
        matchNewBases(search);
        search.candidates.clear();
        search.composedSingles.clear();
        search.singlesUnderEvidence.clear();
        search.into = &search.fileCandidates;
        proposeFileNames(search);
        search.into = &search.candidates;
        proposeFromDirectoryMatches(search);
        proposeComposedSiblings(search);
        proposeComposedPaths(search);
        merge(search.candidates, search.fileCandidates);
        proposeOtherExtensions(search);
        const bool respelled = respellBases(search);
        more = extendBasesAndExtensions(search) || respelled;
        if (!more) more = composeWithFoundFolders(search);
    }

    proposeSelfNames(search);
    proposeTemplates(search);
    proposeSeries(search);

    Findings findings;
    decide(search.candidates, finder.store, findings);
    for (FoundName& name : findings.heldBack)
        name.typeAgrees = name.role == NameRole::File && name.extensionAdded &&
                          fitsType(search, name.hash, name.text);
    report(search, findings, rounds, more);
    writeEligibleSingles(finder.options, findings);
    countReadableEntries(finder, findings);
    for (FoundName& name : findings.named) {
        // A reference completed by the extension its data go by.
        if (name.kind == NameKind::Pair && name.extensionAdded &&
            fitsType(search, name.hash, name.text))
            name.kind = NameKind::Type;
        ++findings.report.namedByKind[name.kind];
    }
    std::set<std::u16string> confirmed;
    for (const Extension& extension : search.extensions)
        if (extension.confirmed) confirmed.insert(lowerAscii(extension.text.substr(1)));
    spellNames(findings.named, findings.heldBack, search.index, finder.store, confirmed);
    return findings;
}

}  // namespace names
