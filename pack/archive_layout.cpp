#include "pack/archive_layout.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pack {

namespace {

// "warning: PATH and the N files after it lie at offsets of 2 GiB and more, ..."
std::string describeBeyondSignedReach(const SourceTree& tree, std::size_t firstBeyond) {
    const std::size_t after = tree.table.size() - firstBeyond - 1;
    EntryCursor at;
    while (at.entry < firstBeyond) advance(tree, at);
    const EntryData data = entryData(tree, at);
    // Data kept from an archive being edited have no file: the entry is named.
    return "warning: " +
           (data.file ? platform::displayText(data.file->path)
                      : "entry " + std::to_string(firstBeyond)) +
           (after ? " and the " + std::to_string(after) + " files after it lie" : " lies") +
           " at offsets of 2 GiB and more, which readers that position with signed 32-bit "
           "offsets cannot reach";
}

}  // namespace

bool layOutArchive(SourceTree& tree, report::Diagnostics& diagnostics) {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(tree.table.size());
    for (EntryCursor at; at.entry < tree.table.size(); advance(tree, at))
        sizes.push_back(entryData(tree, at).size);
    auto layout = vrk::assignOffsets(tree.table, sizes);
    if (!layout) {
        report::fail(diagnostics, describeTooLarge(layout.error()) + "; nothing written");
        return false;
    }
    if (auto first = layout.value().firstEntryBeyondSignedReach)
        report::note(diagnostics, describeBeyondSignedReach(tree, *first));
    return true;
}

}  // namespace pack
