// One side of a comparison: the entries an archive or a directory tree
// holds, one per pair of hashes, each with where its bytes lie. A tree is
// read as it would be packed; of two entries of one pair in an archive, the
// later counts, as it is what extraction gives. An archive's entries hold
// no path: it is worked out from the names when it is needed, so that the
// memory of a side is a few words per entry, however the table is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/result.h"
#include "pattern/selection.h"
#include "platform/platform.h"
#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/name_list.h"

namespace compare {

using vrk::Result;

struct SideEntry {
    std::uint64_t pair = 0;    // directory hash in the high half, name hash in the low
    std::uint32_t offset = 0;  // of its data in the archive
    std::uint32_t size = 0;
    std::uint32_t order = 0;  // its place in the archive's table or the tree's walk
    bool chosen = true;       // by the patterns, through its path on this side
};

struct Side {
    std::u16string shownAs;
    std::vector<SideEntry> entries;  // sorted by pair, one per pair
    bool tree = false;
    // An archive: open while its entries are compared, and the names that
    // give their paths.
    platform::File archive;
    const unpack::NameTable* names = nullptr;
    // A tree: the file of each entry, by order; the entry's path is what
    // follows the root and a separator.
    std::vector<std::u16string> files;
    std::size_t rootLength = 0;
};

std::uint64_t pairOf(vrk::NameHash dirHash, vrk::NameHash nameHash);
vrk::NameHash directoryHashOf(std::uint64_t pair);
vrk::NameHash fileNameHashOf(std::uint64_t pair);

// The entry's path as a listing shows it: an archive's listed path, a
// tree's path below its root.
std::u16string pathOf(const Side& side, const SideEntry& entry);
// Of the path's directory and file name, how many are names rather than
// hex names: two for a tree.
int namedParts(const Side& side, const SideEntry& entry);

// The entries of an opened archive, named by names, each chosen when
// selection has no patterns or selects its path (marking the patterns that
// do). Fails, with a line naming the archive, when its table cannot be read
// or an entry's data lie past its end.
Result<Side, std::string> archiveSide(const unpack::ArchiveInput& archive,
                                      const unpack::NameTable& names,
                                      pattern::Selection& selection);

// The files below root as they would be packed, chosen as archiveSide
// chooses; the walk's warnings go to diagnostics.
Result<Side, std::string> treeSide(std::u16string_view root, pattern::Selection& selection,
                                   report::Diagnostics& diagnostics);

}  // namespace compare
