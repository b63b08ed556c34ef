#include "pack/archive_layout.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pack {

namespace {

// "warning: PATH and the N files after it lie at offsets of 2 GiB and more, ..."
std::string describeBeyondSignedReach(const SourceTree& tree, std::size_t firstBeyond) {
    const std::size_t after = tree.files.size() - firstBeyond - 1;
    // Data kept from an archive being edited have no file: the entry is named.
    const std::u16string& path = tree.files[firstBeyond].path;
    return "warning: " +
           (path.empty() ? "entry " + std::to_string(firstBeyond) : platform::displayText(path)) +
           (after ? " and the " + std::to_string(after) + " files after it lie" : " lies") +
           " at offsets of 2 GiB and more, which readers that position with signed 32-bit "
           "offsets cannot reach";
}

}  // namespace

bool layOutArchive(SourceTree& tree, report::Diagnostics& diagnostics) {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(tree.files.size());
    for (const SourceFile& file : tree.files) sizes.push_back(file.size);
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
