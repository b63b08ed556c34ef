// Where each file's data go in the archive: offsets in walk order, right
// after the table, and the wording of the warning for data that readers
// with signed 32-bit offsets cannot reach.
#pragma once

#include <cstddef>
#include <string>

#include "format/vrk_format.h"
#include "pack/source_tree.h"

namespace pack {

// Sets the offset and size of every table entry from the measured sizes.
// Fails, leaving the table as it was, when the archive would not fit the
// format.
Result<vrk::Layout, vrk::LayoutTooLarge> layOutArchive(SourceTree& tree);

// "warning: PATH and the N files after it lie at offsets of 2 GiB and more, ..."
std::string describeBeyondSignedReach(const SourceTree& tree, std::size_t firstBeyond);

}  // namespace pack
