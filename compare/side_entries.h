// One side of a comparison: the entries an archive or a directory tree
// holds, one per pair of hashes, each with the path it shows and where its
// bytes lie. A tree is read as it would be packed; of two entries of one
// pair in an archive, the later counts, as it is what extraction gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/result.h"
#include "platform/platform.h"
#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/name_list.h"

namespace compare {

using vrk::Result;

struct SideEntry {
    std::uint64_t pair = 0;  // directory hash in the high half, name hash in the low
    std::u16string path;     // as a listing shows it
    int namedParts = 0;      // of the path's directory and file name, how many are names
    std::uint64_t size = 0;
    std::uint64_t offset = 0;  // of its data in the archive
    std::u16string file;       // in a tree: the file that holds it
};

struct Side {
    std::u16string shownAs;
    std::vector<SideEntry> entries;  // sorted by pair, one per pair
    platform::File archive;          // open while the side is an archive
};

std::uint64_t pairOf(vrk::NameHash dirHash, vrk::NameHash nameHash);

// The entries of an opened archive, named by names. Fails, with a line
// naming the archive, when its table cannot be read or an entry's data lie
// past its end.
Result<Side, std::string> archiveSide(const unpack::ArchiveInput& archive,
                                      const unpack::NameTable& names);

// The files below root as they would be packed; the walk's warnings go to
// diagnostics.
Result<Side, std::string> treeSide(std::u16string_view root, report::Diagnostics& diagnostics);

}  // namespace compare
