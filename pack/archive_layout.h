// Where each file's data go in the archive: offsets in walk order, right
// after the table.
#pragma once

#include "pack/source_tree.h"
#include "report/diagnostics.h"

namespace pack {

// Sets the offset and size of every table entry from the measured sizes,
// with a warning when data lie where readers with signed 32-bit offsets
// cannot reach them. False, with the error reported and the table as it
// was, when the archive would not fit the format.
bool layOutArchive(SourceTree& tree, report::Diagnostics& diagnostics);

}  // namespace pack
