// Finding names for an archive's hashes in what the archive itself holds.
//
// A caller drives it in three steps:
//
//   NameFinder finder = startFinding(entries, knownNames, options);
//   for each scan file: beginScanFile(finder); feedData(finder, piece)...; endSource(finder);
//   for each entry i:  beginEntry(finder, i); feedData(finder, piece)...; endSource(finder);
//   Findings findings = findNames(finder);
//
// (feedEntries, in entry_feed.h, feeds the entries' data on several threads
// with the same result.)
//
// Sources may come in any order; the cap on kept strings drops the strings
// of those that come last, so the files the user gives come first.
//
// Everything here is pure: the caller reads the archive and the scan files
// and hands their bytes over in pieces of any size. Names come back as
// UTF-16 text; nameListLines gives them in the order a name list is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content/content_type.h"
#include "format/vrk_format.h"
#include "names/archive_index.h"
#include "names/harvest.h"
#include "names/self_name.h"
#include "names/source_strings.h"
#include "names/string_store.h"

namespace names {

using vrk::NameHash;

// How far findNames or guessNames has come: `done` of `total` steps of
// what it is doing, for a progress line.
struct SearchProgress {
    enum class Step : std::uint8_t {
        Indexing,   // reading the kept strings as references
        Joining,    // joining the round's new bases with the strings
        FileNames,  // matching file names with the round's new extensions
        Guessing,   // candidates tried of the budget
    };
    Step step = Step::Indexing;
    std::size_t round = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

struct FinderOptions {
    // Memory the kept candidate strings may take.
    std::size_t candidateCapBytes = std::size_t{64} << 20;
    // Whether single matches are written as single_rule.h allows. Names
    // that a whole pair of hashes confirms are always written.
    bool writeSingles = true;
    // Lookups the directories of single matches may take in all as bases
    // (resolve.cpp): about a second's work. Beyond it the rest are left out,
    // the best supported kept.
    std::uint64_t singleMatchBaseWork = std::uint64_t{1} << 27;
    // Threads the search's lookups may share out; what it finds is the
    // same for every number.
    unsigned jobs = 1;
    // Told how far the search has come, many times a second while it
    // works; none when empty.
    std::function<void(const SearchProgress&)> progress{};
};

struct NameFinder {
    FinderOptions options;
    std::vector<EntryHashes> entries;
    ArchiveIndex archive;
    std::map<NameHash, std::u16string> known;
    StringStore store;
    HarvestState harvest;
    HarvestOutput harvested;
    SourceStrings counted;  // of the source being read, not yet in the store
    std::optional<NameHash> sourceDir;  // of the entry being read
    // What each entry's first bytes say it holds (nullptr: unknown), and
    // the names entries' own data give them.
    std::vector<const content::ContentType*> types;
    std::vector<SelfName> selfNames;
    std::uint64_t selfCandidatesTested = 0;
    // Of the source fed by beginEntry and feedData: the entry, its first
    // bytes and how many bytes came.
    std::optional<std::uint32_t> sourceEntry;
    std::vector<std::uint8_t> sourceHead;
    std::uint64_t sourceBytes = 0;
    std::uint32_t scanFiles = 0;
};

NameFinder startFinding(std::span<const EntryHashes> entries,
                        const std::map<NameHash, std::u16string>& known,
                        const FinderOptions& options = {});

// The data that follow are those of entries[index].
void beginEntry(NameFinder& finder, std::size_t index);
// The data that follow are those of a file outside the archive, such as
// the program that reads it.
void beginScanFile(NameFinder& finder);
void feedData(NameFinder& finder, std::span<const std::byte> bytes);
void endSource(NameFinder& finder);

// Strings found but not kept, as the cap on kept strings was reached: each
// occurrence counted, of all sources so far. A caller that feeds the
// evidence it trusts most first tells by the difference what each source
// lost.
inline std::uint64_t stringsNotKept(const NameFinder& finder) {
    return finder.store.stringsNotKept;
}

enum class NameRole : std::uint8_t { Directory, File };

// The kind of evidence behind a name.
enum class NameKind : std::uint8_t {
    Pair,      // proposed together with the other hash of an entry's pair
    Single,    // matches its own hash only
    Composed,  // a directory joined from components no one string holds together
    Self,      // a word of the entry's own data, checked against its own hash
    Series,    // a member of a numbered series whose other member was found
    Type,      // a reference without extension, completed by its entry's type
};

// Why a name was found: both hashes of an entry confirm it (verified), or
// only the hash it names (single). occurrences counts the strings behind it.
struct FoundName {
    NameHash hash = 0;
    NameRole role = NameRole::File;
    std::u16string text{};
    bool verified = false;
    std::uint32_t occurrences = 0;
    // A file name that no string spells whole: found as a name without
    // extension with the extension of other names added.
    bool extensionAdded = false;
    // Some string proposes it as part of a path: a directory it names a file
    // in or names whole with two components or more ("droids/bartender";
    // not a bare word read as a directory), a file name after a directory.
    bool inPath = false;
    // A file name whose extension, added to a word, is one its entry's data
    // go by (PNG data, ".png"), where no entry of its hash contradicts it.
    bool typeAgrees = false;
    NameKind kind = NameKind::Single;
    // Where its evidence was first seen: an entry's index + 1, kScanSource
    // with a scan file's number, or 0 (the names given).
    std::uint32_t source = 0;
};

// A hash whose best candidates tie: nothing is written for it.
struct AmbiguousName {
    NameHash hash = 0;
    NameRole role = NameRole::File;
    std::vector<std::u16string> texts{};
};

struct FindingReport {
    std::size_t directories = 0;  // distinct hashes in the archive
    std::size_t files = 0;
    std::size_t directoriesNamedBefore = 0;  // by the known names
    std::size_t filesNamedBefore = 0;
    std::size_t directoriesNamedAfter = 0;
    std::size_t filesNamedAfter = 0;
    // Entries of the table whose whole path, directory and file name, is
    // named: by the known names, and by those and the names written.
    std::size_t entries = 0;
    std::size_t entriesReadableBefore = 0;
    std::size_t entriesReadableAfter = 0;
    std::size_t verifiedMatches = 0;    // hashes newly named, both hashes confirming
    std::size_t singleMatches = 0;      // hashes newly named by a single match
    std::size_t singlesHeldBack = 0;    // single matches not written
    bool singlesTooLikelyByChance = false;  // held back for expectedChanceSingles
    std::size_t ambiguousHashes = 0;
    std::size_t rounds = 0;
    // Texts compared with the archive's hashes, and how many of them would
    // match an unnamed hash by chance (texts x unnamed hashes / 2^32): of
    // all texts, and of those whose single matches may be written against
    // the hashes no verified name took.
    std::uint64_t directoryCandidatesTested = 0;
    std::uint64_t fileCandidatesTested = 0;
    double expectedChanceMatches = 0;
    double expectedChanceSingles = 0;
    // Of those, the single matches of words completed by an extension their
    // entry's type goes by; held back apart when the whole would be too
    // likely by chance and the rest would not.
    double expectedChanceTypedSingles = 0;
    bool typedSinglesTooLikelyByChance = false;
    // Names of each kind among those written.
    std::map<NameKind, std::size_t> namedByKind{};
    // Candidate file names left out because their extension contradicts
    // what their entry's data are.
    std::size_t contradictedByType = 0;
    // Words of entries' data tried as their own entry's name.
    std::uint64_t selfCandidatesTested = 0;
    std::size_t keptStrings = 0;
    bool candidateCapReached = false;
    std::uint64_t stringsNotKept = 0;  // occurrences, of all sources
    // What bounds the work: bases added for single matches (with those
    // above them) and the lookups they took; directories of single
    // matches left out as bases for that work; extensions of names not
    // tried, beyond the most the search tries; whether rounds were still
    // finding more when their limit ended them.
    std::size_t singleMatchBases = 0;
    std::uint64_t singleMatchBaseWork = 0;
    std::size_t singleMatchBasesLeftOut = 0;
    std::size_t extensionsLeftOut = 0;
    bool roundLimitReached = false;
    // Folders no string writes, composed of a base and a likely component,
    // searched below; whether their limit of work left some out.
    std::size_t composedBases = 0;
    // Folders matched alone below a composed one: not written, as chance
    // gives such matches too often.
    std::size_t composedSingles = 0;
    bool composedWorkLimitReached = false;
    // Templates written in the data (templates.h) whose members were not
    // tried: chance would have matched them too often.
    std::size_t templatesLeftOut = 0;
};

struct Findings {
    std::vector<FoundName> named;     // what the output lists
    std::vector<FoundName> heldBack;  // single matches the rule kept out
    std::vector<AmbiguousName> ambiguous;
    FindingReport report;
};

// Resolves what the sources fed so far tell: rounds of matching until no
// round finds more, then one name per hash.
Findings findNames(const NameFinder& finder);

// Name-list lines: directories first, then files, each sorted.
std::vector<std::u16string> nameListLines(std::span<const FoundName> names);

}  // namespace names
