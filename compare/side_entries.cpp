#include "compare/side_entries.h"

#include <algorithm>

#include "pack/source_tree.h"
#include "unpack/entry_target.h"
#include "unpack/extraction.h"

namespace compare {

namespace {

int namedParts(const unpack::NameTable& names, const vrk::EntryFields& entry) {
    const auto named = [&](const unpack::ResolvedName& resolved, vrk::NameHash hash) {
        return resolved.refusal == unpack::Refusal::None && unpack::findName(names, hash) ? 1 : 0;
    };
    return named(unpack::resolveDirectoryName(names, entry.dirHash, false), entry.dirHash) +
           named(unpack::resolveFileName(names, entry.nameHash, false), entry.nameHash);
}

// Sorts by pair; of entries with one pair, the one put in last stays.
void keepLastOfEachPair(std::vector<SideEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SideEntry& a, const SideEntry& b) { return a.pair < b.pair; });
    std::vector<SideEntry> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i + 1 == entries.size() || entries[i + 1].pair != entries[i].pair)
            kept.push_back(std::move(entries[i]));
    entries = std::move(kept);
}

}  // namespace

std::uint64_t pairOf(vrk::NameHash dirHash, vrk::NameHash nameHash) {
    return std::uint64_t{dirHash} << 32 | nameHash;
}

Result<Side, std::string> archiveSide(const unpack::ArchiveInput& archive,
                                      const unpack::NameTable& names) {
    Side side;
    side.shownAs = archive.path;
    side.archive = archive.file;
    std::string problem;
    auto read = unpack::forEachEntry(archive, [&](std::uint32_t index, const vrk::EntryFields& entry) {
        const std::u16string path = unpack::listedPathOf(names, entry);
        if (!vrk::entryDataFits(entry, archive.fileBytes)) {
            problem = unpack::entryLabel(index, path) + " of " + platform::displayText(archive.path) +
                      ": " + unpack::dataPastEndText(archive, entry);
            return false;
        }
        side.entries.push_back({pairOf(entry.dirHash, entry.nameHash), path, namedParts(names, entry),
                                entry.size, entry.offset, {}});
        return true;
    });
    if (!read) return unpack::describeFailure(archive.path, read.error());
    if (!problem.empty()) return problem;
    keepLastOfEachPair(side.entries);
    return side;
}

Result<Side, std::string> treeSide(std::u16string_view root, report::Diagnostics& diagnostics) {
    pack::SourceTree tree;
    pack::WalkOptions options;
    options.root = root;
    options.rootRequired = true;
    options.skipLinksToNothing = true;  // as create and update skip them
    if (auto walked = pack::walkSourceTree(tree, options, diagnostics); !walked)
        return pack::describeWalkFailure(walked.error());
    Side side;
    side.shownAs = root;
    side.entries.reserve(tree.files.size());
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const vrk::EntryFields fields = vrk::decodeTableEntry(tree.table[i]);
        pack::SourceFile& file = tree.files[i];
        // The walk's paths begin with the root and a separator.
        std::u16string path = file.path.substr(root.size() + 1);
        side.entries.push_back({pairOf(fields.dirHash, fields.nameHash), std::move(path), 2,
                                file.size, 0, std::move(file.path)});
    }
    keepLastOfEachPair(side.entries);
    return side;
}

}  // namespace compare
