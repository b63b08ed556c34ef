#include "pack/archive_layout.h"

#include <vector>

namespace pack {

Result<vrk::Layout, vrk::LayoutTooLarge> layOutArchive(SourceTree& tree) {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(tree.files.size());
    for (const SourceFile& file : tree.files) sizes.push_back(file.size);
    return vrk::assignOffsets(tree.table, sizes);
}

std::string describeBeyondSignedReach(const SourceTree& tree, std::size_t firstBeyond) {
    const std::size_t after = tree.files.size() - firstBeyond - 1;
    return "warning: " + platform::displayText(tree.files[firstBeyond].path) +
           (after ? " and the " + std::to_string(after) + " files after it lie" : " lies") +
           " at offsets of 2 GiB and more, which readers that position with signed 32-bit "
           "offsets cannot reach";
}

}  // namespace pack
