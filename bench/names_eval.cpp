// Scores the name search on a real archive against the tree it was packed
// from:
//
//   names_eval ARCHIVE TREE [--scan FILE]... [--no-singles] [--cap-mib N] [--show wrong|missing|held|ambiguous|names|guesses|all] [--decoy] [--guess]
//
// Reads the archive's table and every entry's data in pieces of 1 MiB, as
// a front end would, runs the search with no name list, and compares each
// name found with the real names of its hash, taken from TREE (relative
// directories and file names, as the packer hashes them). Prints the share
// of directory and file hashes named, the names that are wrong (a text of
// the right hash that is not the real name; a difference in letter case
// only is counted apart), the ambiguous hashes, the held-back single
// matches and how many of those were right, and the time of each phase.
//
// --decoy adds to the table, for every entry, one with both hashes changed
// (XOR with a constant) and no data: the search runs as it would, and
// whatever it names for those hashes it found by chance. That measures
// the rate of chance matches of each kind at the real number of texts
// tried.
//
// --show names prints every name found, held back and ambiguous, in the
// order the search gives them, and the name-list lines: what a change that
// must not alter the results is checked against, by diffing.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "names/guess.h"
#include "names/name_finder.h"
#include "platform/name_codec.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using names::NameRole;
using vrk::NameHash;

// Real names grouped by hash, with directories and file names kept apart because each kind has its
// own hash function. The value is a set since different texts can share a hash, while a name met
// many times, such as one file name in twenty directories, is stored once.
struct Truth {
    std::map<NameHash, std::set<std::u16string>> dirs;
    std::map<NameHash, std::set<std::u16string>> files;
};

// Only regular files add to the result, each giving its directory and its own name. A directory
// that holds nothing but other directories is therefore absent: a/b/x.png adds "/a/b" and "x.png",
// but not "/a".
Truth walkTree(const fs::path& root) {
    Truth truth;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::follow_directory_symlink, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (!it->is_regular_file()) continue;
        const fs::path relative = fs::relative(it->path(), root);
        // Builds the text that directoryHash expects: a slash before each part and none at the
        // end, so data/img/a.png gives "/data/img". A file directly in the root leaves the text
        // empty, and that empty text is hashed and stored like the others.
        std::u16string dir;
        for (const auto& part : relative.parent_path()) {
            dir += u"/";
            dir += platform::decodeName(part.string());
        }
        const std::u16string file = platform::decodeName(relative.filename().string());
        truth.dirs[vrk::directoryHash(dir)].insert(dir);
        truth.files[vrk::fileNameHash(file)].insert(file);
    }
    return truth;
}

// Folds only A to Z. Letters outside ASCII stay as they are, so two names that differ in the case
// of an accented letter are judged wrong rather than differing in case.
std::u16string lower(std::u16string text) {
    for (char16_t& unit : text)
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 0x20);
    return text;
}

enum class Verdict { Right, CaseDiffers, Wrong };

// The exact comparison comes first, so a difference in case is reported only when none of the real
// names of the hash matches as it stands. A hash that the tree doesn't have gives Wrong, whatever
// the text.
Verdict judge(const Truth& truth, const names::FoundName& name) {
    const auto& table = name.role == NameRole::Directory ? truth.dirs : truth.files;
    const auto found = table.find(name.hash);
    if (found == table.end()) return Verdict::Wrong;
    if (found->second.contains(name.text)) return Verdict::Right;
    for (const auto& real : found->second)
        if (lower(real) == lower(name.text)) return Verdict::CaseDiffers;
    return Verdict::Wrong;
}

// The flags are padded to equal width so that the lines align and diff well. An added extension
// takes precedence over a path match when both are set.
std::string show(const names::FoundName& name) {
    // The longest head is 44 characters with a ten-digit occurrence count, so it fits. The name
    // has no such bound and is appended as a string instead.
    char head[64];
    std::snprintf(head, sizeof head, "%s %08x %s %s occ %u  ",
                  name.role == NameRole::Directory ? "dir " : "file", name.hash,
                  name.verified ? "verified" : "single  ",
                  name.extensionAdded ? "+ext" : name.inPath ? "path" : "    ",
                  name.occurrences);
    return head + platform::encodeName(name.text);
}

// Every real name of the hash is listed, each followed by a space, since one hash can have
// several. "(none)" means that the tree has no name of this kind with that hash.
std::string realNames(const Truth& truth, NameRole role, NameHash hash) {
    const auto& table = role == NameRole::Directory ? truth.dirs : truth.files;
    const auto found = table.find(hash);
    std::string out;
    if (found == table.end()) return "(none)";
    for (const auto& real : found->second) out += platform::encodeName(real) + " ";
    return out;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the process so far: on a shared machine, steadier than
// the wall clock.
double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Feeds one source to the finder in pieces no larger than the buffer. The caller must open the
// source before with beginEntry or beginScanFile and close it after with endSource. A read of zero
// bytes counts as failure, as otherwise the loop would never end on a file shorter than size.
bool feedFile(names::NameFinder& finder, platform::File file, std::uint64_t offset,
              std::uint64_t size, std::vector<std::byte>& buffer) {
    while (size != 0) {
        // The minimum is taken in 64 bits before narrowing, so the cast can't cut off a large
        // size. With a buffer of 1 MiB, 2.5 MiB of data is asked for as 1, 1 and 0.5 MiB.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        auto read = platform::readAt(file, offset, std::span(buffer).first(want));
        if (!read || read.value() == 0) return false;
        // Only the bytes just read are passed on, as the rest of the buffer may still hold an
        // earlier piece. After a short read the loop goes on from where that read stopped.
        names::feedData(finder, std::span<const std::byte>(buffer).first(read.value()));
        offset += read.value();
        size -= read.value();
    }
    return true;
}

}  // namespace

// The phases run in a fixed order: harvest the strings, resolve the names, guess if asked, and
// only then read the tree to judge the results. The exit code is 2 for bad usage and 1 for an
// archive or scan file that can't be used; wrong names don't affect it.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: names_eval ARCHIVE TREE [--scan FILE]... [options]\n");
        return 2;
    }
    std::vector<std::string> scans;
    names::FinderOptions options;
    std::string showWhat;
    bool decoy = false;
    bool guess = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--decoy") {
            decoy = true;
            continue;
        }
        if (arg == "--guess") {
            guess = true;
            continue;
        }
        if (arg == "--no-singles") {
            options.writeSingles = false;
            continue;
        }
        if (arg == "--scan") {
            scans.push_back(value);
        } else if (arg == "--cap-mib") {
            // Shifting by 20 turns MiB into bytes: 64 becomes 67108864.
            options.candidateCapBytes = std::stoull(value) << 20;
        } else if (arg == "--show") {
            showWhat = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
        // Steps over the value just used. The options without a value have already gone on to the
        // next argument above, so they don't reach this.
        ++i;
    }

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    auto opened = platform::openForRead(platform::decodeName(argv[1]));
    if (!opened) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    platform::File archive = opened.value();
    const std::uint64_t fileBytes = platform::regularFileSize(archive).value();
    std::array<std::byte, 4> head{};
    (void)platform::readAt(archive, 0, head);
    // The count is checked against the size of the file before it is used to size the table below.
    const auto count = vrk::readEntryCount(
        std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), fileBytes);
    if (!count) {
        std::fprintf(stderr, "damaged archive\n");
        return 1;
    }
    std::vector<vrk::TableEntry> table(count.value());
    (void)platform::readAt(archive, vrk::kCountBytes,
                           std::as_writable_bytes(std::span(table)));
    // The two vectors run in parallel: index i is the same archive entry in both, which beginEntry
    // relies on when the data found through fields[i] is fed under index i.
    std::vector<vrk::EntryFields> fields;
    std::vector<names::EntryHashes> entries;
    for (const auto& entry : table) {
        fields.push_back(vrk::decodeTableEntry(entry));
        entries.push_back({fields.back().dirHash, fields.back().nameHash});
    }

    // Decoy entries come after the real ones: their indices are never fed.
    std::set<std::pair<NameRole, NameHash>> decoys;
    if (decoy) {
        // The size is fixed before the loop, since each pass appends to the vector it reads from.
        // Without this the decoys would get decoys of their own and the loop would not end.
        const std::size_t real = entries.size();
        for (std::size_t i = 0; i < real; ++i) {
            // XOR with a nonzero constant changes every hash and maps different hashes to
            // different ones, so the decoys have as many distinct hashes of each kind as the real
            // entries.
            const names::EntryHashes fake{entries[i].dirHash ^ 0x5BD1E995u,
                                          entries[i].nameHash ^ 0x9E3779B9u};
            entries.push_back(fake);
            decoys.insert({NameRole::Directory, fake.dirHash});
            decoys.insert({NameRole::File, fake.nameHash});
        }
    }
    names::NameFinder finder = names::startFinding(entries, {}, options);
    std::vector<std::byte> buffer(std::size_t{1} << 20);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // An entry whose data doesn't fit in the file contributes no strings, but its hashes are
        // already in the finder and can still be named from other sources.
        if (!vrk::entryDataFits(fields[i], fileBytes)) continue;
        names::beginEntry(finder, i);
        feedFile(finder, archive, fields[i].offset, fields[i].size, buffer);
        names::endSource(finder);
    }
    for (const auto& scan : scans) {
        auto scanFile = platform::openForRead(platform::decodeName(scan));
        if (!scanFile) {
            std::fprintf(stderr, "cannot open %s\n", scan.c_str());
            return 1;
        }
        names::beginScanFile(finder);
        feedFile(finder, scanFile.value(), 0, platform::regularFileSize(scanFile.value()).value(),
                 buffer);
        names::endSource(finder);
        (void)platform::closeFile(scanFile.value());
    }
    // Counts from before the archive was opened, so it includes reading and decoding the table and
    // feeding the scan files.
    const double harvestSeconds = seconds(start);
    const double harvestCpu = cpuSeconds() - cpuStart;
    const auto resolveStart = std::chrono::steady_clock::now();
    const names::Findings findings = names::findNames(finder);
    const double resolveSeconds = seconds(resolveStart);
    // The processor clock is still measured from cpuStart, so the harvest has to be taken off: 5.0
    // s since the start with 3.5 s of harvest leaves 1.5 s.
    const double resolveCpu = cpuSeconds() - cpuStart - harvestCpu;
    (void)platform::closeFile(archive);
    const double guessCpuStart = cpuSeconds();
    // Guessing builds on the findings, so it can only come after findNames. Without --guess the
    // result is empty.
    const names::Guesses guesses = guess ? names::guessNames(finder, findings) : names::Guesses{};
    const double guessCpu = cpuSeconds() - guessCpuStart;

    // Read after the last measurement, so that walking and hashing the tree counts towards none of
    // the phases.
    const Truth truth = walkTree(argv[2]);
    // This also turns on the held-back and ambiguous listings further down, not just the names
    // here.
    const bool showNames = showWhat == "names";
    if (showNames) {
        for (const auto& name : findings.named) std::printf("NAMED %s\n", show(name).c_str());
        for (const auto& line : names::nameListLines(findings.named))
            std::printf("LINE %s\n", platform::encodeName(line).c_str());
    }
    std::size_t wrong = 0, caseDiffers = 0;
    for (const auto& name : findings.named) {
        const Verdict verdict = judge(truth, name);
        if (verdict == Verdict::Wrong) ++wrong;
        if (verdict == Verdict::CaseDiffers) ++caseDiffers;
        if ((showWhat == "wrong" || showWhat == "all") && verdict != Verdict::Right)
            std::printf("WRONG %s  (real: %s)\n", show(name).c_str(),
                        realNames(truth, name.role, name.hash).c_str());
    }
    // Counts exact matches only; a held-back name that differs in case is not counted as right.
    std::size_t heldRight = 0;
    for (const auto& name : findings.heldBack) {
        const Verdict verdict = judge(truth, name);
        heldRight += verdict == Verdict::Right ? 1 : 0;
        if (showWhat == "held" || showWhat == "all" || showNames)
            std::printf("HELD %s %s\n",
                        verdict == Verdict::Right ? "right" : verdict == Verdict::CaseDiffers ? "case " : "WRONG",
                        show(name).c_str());
    }
    if (showWhat == "ambiguous" || showWhat == "all" || showNames)
        for (const auto& ambiguous : findings.ambiguous) {
            std::printf("AMBIGUOUS %08x real %s:", ambiguous.hash,
                        realNames(truth, ambiguous.role, ambiguous.hash).c_str());
            for (const auto& text : ambiguous.texts)
                std::printf(" [%s]", platform::encodeName(text).c_str());
            std::printf("\n");
        }
    if (showWhat == "missing" || showWhat == "all") {
        // A hash counts as named whether or not its name is the real one, so a wrong name is not
        // listed as missing. Hashes that are only held back or ambiguous are listed. Of several
        // real names, the first in sort order is printed.
        std::set<std::pair<NameRole, NameHash>> named;
        for (const auto& name : findings.named) named.insert({name.role, name.hash});
        for (const auto& [hash, texts] : truth.dirs)
            if (!named.contains({NameRole::Directory, hash}))
                std::printf("MISSING dir  %s\n", platform::encodeName(*texts.begin()).c_str());
        for (const auto& [hash, texts] : truth.files)
            if (!named.contains({NameRole::File, hash}))
                std::printf("MISSING file %s\n", platform::encodeName(*texts.begin()).c_str());
    }

    // What the kept strings could name at best: a file hash whose real name
    // or stem is a component of some kept string, a directory hash whose
    // last component is.
    std::set<std::u16string> components;
    for (const auto& kept : finder.store.strings) {
        const std::u16string text = lower(std::u16string(names::textOf(finder.store, kept)));
        // The condition includes the end of the text so that the part after a final slash is
        // handled too: "a/b" gives "a" and "b", and "a/" gives "a" and an empty component. The
        // step past the end then stops the loop.
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find(u'/', start);
            if (end == std::u16string::npos) end = text.size();
            components.insert(text.substr(start, end - start));
            start = end + 1;
        }
    }
    std::size_t fileCeiling = 0, dirCeiling = 0;
    // Counts hashes, not names: the break stops at the first name that qualifies. The stem runs to
    // the last dot, so "hero.walk.png" qualifies through "hero.walk.png" or "hero.walk".
    for (const auto& [hash, texts] : truth.files)
        for (const auto& text : texts) {
            const std::u16string name = lower(text);
            const std::size_t dot = name.rfind(u'.');
            if (components.contains(name) ||
                (dot != std::u16string::npos && components.contains(name.substr(0, dot)))) {
                ++fileCeiling;
                break;
            }
        }
    // Only the last component is looked up, "img" for "/data/img", so the figure is an upper
    // bound: the parent directories may not occur in the strings at all. The empty root directory
    // needs no string and always counts.
    for (const auto& [hash, texts] : truth.dirs)
        for (const auto& text : texts)
            if (text.empty() || components.contains(lower(text.substr(text.rfind(u'/') + 1)))) {
                ++dirCeiling;
                break;
            }

    if (decoy) {
        std::size_t named = 0, held = 0;
        // Named decoys are printed whatever --show says, while those held back are only counted
        // unless asked for.
        for (const auto& name : findings.named)
            if (decoys.contains({name.role, name.hash})) {
                ++named;
                std::printf("DECOY named %s\n", show(name).c_str());
            }
        for (const auto& name : findings.heldBack)
            if (decoys.contains({name.role, name.hash})) {
                ++held;
                if (showWhat == "held" || showWhat == "all" || showNames)
                    std::printf("DECOY held %s\n", show(name).c_str());
            }
        std::printf("decoy hashes named %zu, held back %zu\n", named, held);
    }

    if (guess) {
        std::size_t right = 0, caseOnly = 0;
        // One hash can receive several guesses, so hashes are counted apart from guesses. Three
        // guesses for one hash, one of them right, give right 1 and wrong 2 but a single hash with
        // a right guess. A difference in case is enough for a hash to count here.
        std::set<std::pair<NameRole, NameHash>> rightHashes, guessedHashes;
        for (const auto& name : guesses.names) {
            const Verdict verdict = judge(truth, name);
            guessedHashes.insert({name.role, name.hash});
            if (verdict != Verdict::Wrong) rightHashes.insert({name.role, name.hash});
            right += verdict == Verdict::Right;
            caseOnly += verdict == Verdict::CaseDiffers;
            if (showWhat == "guesses")
                std::printf("GUESS %s %s\n",
                            verdict == Verdict::Right ? "right" : verdict == Verdict::CaseDiffers ? "case " : "WRONG",
                            show(name).c_str());
        }
        std::printf("guesses %zu for %zu hashes: right %zu, case differs %zu, wrong %zu; hashes with "
                    "a right guess %zu; tested %llu, expected chance matches %.1f, processor time "
                    "%.3f s\n",
                    guesses.names.size(), guessedHashes.size(), right, caseOnly,
                    guesses.names.size() - right - caseOnly, rightHashes.size(),
                    static_cast<unsigned long long>(guesses.candidatesTested),
                    guesses.expectedChanceMatches, guessCpu);
    }

    const names::FindingReport& r = findings.report;
    std::printf("source records %zu, store %zu KiB\n", finder.store.sources.count, names::storeBytes(finder.store) >> 10);
    // With --decoy the entry count includes the decoys, so it is twice that of the archive.
    std::printf("entries %zu, directory hashes %zu, file hashes %zu, rounds %zu\n", entries.size(),
                r.directories, r.files, r.rounds);
    // The divisor is at least 1, so an archive without entries prints 0.0% instead of dividing
    // zero by zero.
    std::printf("named: directories %zu (%.1f%%), files %zu (%.1f%%)\n", r.directoriesNamedAfter,
                100.0 * r.directoriesNamedAfter / std::max<std::size_t>(r.directories, 1),
                r.filesNamedAfter, 100.0 * r.filesNamedAfter / std::max<std::size_t>(r.files, 1));
    std::printf("entries whose whole path is named: %zu (%.1f%%)\n", r.entriesReadableAfter,
                100.0 * r.entriesReadableAfter / std::max<std::size_t>(r.entries, 1));
    // The wrong names and case differences come from the comparison with the tree above; the other
    // figures are the finder's own.
    std::printf("verified %zu, single %zu, wrong %zu, case differs %zu, ambiguous %zu\n",
                r.verifiedMatches, r.singleMatches, wrong, caseDiffers, r.ambiguousHashes);
    std::printf("held back singles %zu (right %zu)%s\n", r.singlesHeldBack, heldRight,
                r.singlesTooLikelyByChance ? " - all, as too likely by chance" : "");
    // These shares are of the hashes in the tree, whereas the named shares above are of the hashes
    // the finder was given. They compare directly only when the tree matches the archive and there
    // are no decoys.
    std::printf("ceiling: real name in the strings for directories %.1f%%, files %.1f%%\n",
                100.0 * dirCeiling / std::max<std::size_t>(truth.dirs.size(), 1),
                100.0 * fileCeiling / std::max<std::size_t>(truth.files.size(), 1));
    std::printf("candidates tested: directories %llu, files %llu; expected chance matches %.3f "
                "(of singles that may be written %.3f), kept strings %zu%s\n",
                static_cast<unsigned long long>(r.directoryCandidatesTested),
                static_cast<unsigned long long>(r.fileCandidatesTested), r.expectedChanceMatches,
                r.expectedChanceSingles,
                r.keptStrings, r.candidateCapReached ? " (cap reached)" : "");
    // The total leaves out guessing, whose time is printed on its own line above.
    std::printf("processor time: read+harvest %.3f s, resolve %.3f s, total %.3f s\n", harvestCpu,
                resolveCpu, harvestCpu + resolveCpu);
    std::printf("time: read+harvest %.3f s, resolve %.3f s, total %.3f s\n", harvestSeconds,
                resolveSeconds, harvestSeconds + resolveSeconds);
    return 0;
}
