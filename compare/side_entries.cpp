/*
 * Builds a side, from an archive's table or from a directory tree, as one list of entries sorted
 * by pair with no pair twice, which the comparison's merge relies on. Both ways note each entry's
 * original place in order, mark whether the patterns choose it, and then let keepLastOfEachPair
 * sort and thin the list. For a tree, order also finds the entry's path in files, which is never
 * sorted. An archive side borrows the file handle and the name table, so both must outlive it.
 */
#include "compare/side_entries.h"

#include <algorithm>
#include <tuple>

#include "format/vrk_format.h"
#include "pack/source_tree.h"
#include "unpack/entry_target.h"
#include "unpack/extraction.h"

namespace compare {

namespace {

bool chooses(pattern::Selection& selection, std::u16string_view path) {
    return selection.patterns.empty() ||
           pattern::selects(selection, path, pattern::PathKind::File);
}

vrk::EntryFields fieldsOf(const SideEntry& entry) {
    return {entry.offset, entry.size, directoryHashOf(entry.pair), fileNameHashOf(entry.pair)};
}

// Sorts by pair and keeps the entry of each pair that came last, in place:
// no second array, whatever the count.
void keepLastOfEachPair(std::vector<SideEntry>& entries) {
    // Order breaks ties, so the last of a run of equal pairs is the one that came last. Pairs 7,
    // 9, 7 with orders 0, 1, 2 sort to 7/0, 7/2, 9/1, and 7/2 and 9/1 are kept. As kept never
    // passes i, no entry is overwritten before it is read.
    std::sort(entries.begin(), entries.end(), [](const SideEntry& a, const SideEntry& b) {
        return std::tie(a.pair, a.order) < std::tie(b.pair, b.order);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i + 1 == entries.size() || entries[i + 1].pair != entries[i].pair)
            entries[kept++] = entries[i];
    const std::size_t before = entries.size();
    entries.resize(kept);
    // A table of one pair over and over gives its room back; a copy of one
    // that shrank little would need more than it frees.
    if (kept <= before / 2) entries.shrink_to_fit();
}

}  // namespace

std::uint64_t pairOf(vrk::NameHash dirHash, vrk::NameHash nameHash) {
    // The directory hash takes the high half, so sorting by pair groups a directory's entries:
    // hashes 1 and 2 give 0x0000000100000002.
    return std::uint64_t{dirHash} << 32 | nameHash;
}

vrk::NameHash directoryHashOf(std::uint64_t pair) { return static_cast<vrk::NameHash>(pair >> 32); }
vrk::NameHash fileNameHashOf(std::uint64_t pair) { return static_cast<vrk::NameHash>(pair); }

std::u16string pathOf(const Side& side, const SideEntry& entry) {
    // One more than the root's length skips the separator: with root "data", "data/a.txt" is cut
    // at 5 and leaves "a.txt".
    if (side.tree) return side.files[entry.order].substr(side.rootLength + 1);
    return unpack::listedPathOf(*side.names, fieldsOf(entry));
}

// From 0 to 2: one for the directory and one for the file name, each counted only when a name list
// has the hash and its text is not refused. A tree's path is known whole, so it scores 2.
int namedParts(const Side& side, const SideEntry& entry) {
    if (side.tree) return 2;
    const auto named = [&](const unpack::ResolvedName& resolved, vrk::NameHash hash) {
        const bool listed = unpack::findName(*side.names, hash).has_value();
        return resolved.refusal == unpack::Refusal::None && listed ? 1 : 0;
    };
    const vrk::NameHash dirHash = directoryHashOf(entry.pair);
    const vrk::NameHash nameHash = fileNameHashOf(entry.pair);
    return named(unpack::resolveDirectoryName(*side.names, dirHash, false), dirHash) +
           named(unpack::resolveFileName(*side.names, nameHash, false), nameHash);
}

Result<Side, std::string> archiveSide(const unpack::ArchiveInput& archive,
                                      const unpack::NameTable& names,
                                      pattern::Selection& selection) {
    Side side;
    side.shownAs = archive.path;
    side.archive = archive.file;
    side.names = &names;
    // The count was checked against the file's length when it was opened.
    side.entries.reserve(archive.entryCount);
    std::string problem;
    auto read = unpack::forEachEntry(archive, [&](std::uint32_t index, const vrk::EntryFields& entry) {
        // Checked for every entry, chosen or not and even if a later one replaces it, so one entry
        // past the end fails the whole side.
        if (!vrk::entryDataFits(entry, archive.fileBytes)) {
            problem = unpack::entryLabel(index, unpack::listedPathOf(names, entry)) + " of " +
                      platform::displayText(archive.path) + ": " +
                      unpack::dataPastEndText(archive, entry);
            return false;
        }
        // The patterns are tested for emptiness here as well, so that no path is composed for each
        // entry when everything is chosen.
        const bool chosen =
            selection.patterns.empty() || chooses(selection, unpack::listedPathOf(names, entry));
        side.entries.push_back(
            {pairOf(entry.dirHash, entry.nameHash), entry.offset, entry.size, index, chosen});
        return true;
    });
    if (!read) return unpack::describeFailure(archive.path, read.error());
    if (!problem.empty()) return problem;
    keepLastOfEachPair(side.entries);
    return side;
}

Result<Side, std::string> treeSide(std::u16string_view root, pattern::Selection& selection,
                                   report::Diagnostics& diagnostics) {
    pack::SourceTree tree;
    pack::WalkOptions options;
    options.root = root;
    options.rootRequired = true;
    options.skipLinksToNothing = true;  // as create and update skip them
    if (auto walked = pack::walkSourceTree(tree, options, diagnostics); !walked)
        return pack::describeWalkFailure(walked.error());
    Side side;
    side.shownAs = root;
    side.tree = true;
    // The walk's paths begin with the root and a separator.
    side.rootLength = root.size();
    side.entries.reserve(tree.files.size());
    side.files.reserve(tree.files.size());
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const vrk::EntryFields fields = vrk::decodeTableEntry(tree.table[i]);
        std::u16string& file = tree.files[i].path;
        // The path is matched relative to the root, and before the move below empties it.
        const bool chosen = chooses(selection, std::u16string_view(file).substr(root.size() + 1));
        // The walk keeps every file below the format's limits: its size fits.
        side.entries.push_back({pairOf(fields.dirHash, fields.nameHash), 0,
                                static_cast<std::uint32_t>(tree.files[i].size),
                                static_cast<std::uint32_t>(i), chosen});
        side.files.push_back(std::move(file));
    }
    keepLastOfEachPair(side.entries);
    return side;
}

}  // namespace compare
