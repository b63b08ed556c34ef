// What an update or a removal makes of an archive: every entry keeps its
// place in table order and its bytes unless the edit replaces or removes
// it, and added entries follow the last. The result is a source tree for
// pack::writeArchive whose kept files take their data from the archive,
// untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/result.h"
#include "pack/source_tree.h"
#include "unpack/archive_input.h"

namespace edit {

using vrk::Result;

// An archive's table, read whole.
Result<std::vector<vrk::EntryFields>, unpack::ArchiveFailure> readEntries(
    const unpack::ArchiveInput& archive);

struct ArchiveEdit {
    pack::SourceTree tree;  // the archive the edit gives, offsets not laid out yet
    // Files of tree, from the directory, in table order: those that replace
    // an entry's data, and those added after the last entry.
    std::vector<std::size_t> replaced;
    std::vector<std::size_t> added;
    std::uint64_t unchanged = 0;  // entries whose file holds exactly their bytes
    std::uint64_t removed = 0;
};

// Whether writing the edit would change the archive at all.
bool changesArchive(const ArchiveEdit& edit);

// The update of the archive by the files of a walked directory: each file
// replaces the data of every entry of its pair of hashes, or is added when
// no entry has it; a file that holds an entry's bytes exactly leaves it
// unchanged. Fails with one line when a file or the archive cannot be read,
// or an entry whose data are kept lies past the archive's end.
Result<ArchiveEdit, std::string> planUpdate(const unpack::ArchiveInput& archive,
                                            const std::vector<vrk::EntryFields>& entries,
                                            const pack::SourceTree& files);

// Whether file holds exactly entry's bytes, asked only of an entry whose
// data lie within the archive and a file of the entry's size; a line when
// one of them cannot be read.
using HoldsEntryData = std::function<Result<bool, std::string>(const vrk::EntryFields& entry,
                                                               const pack::SourceFile& file)>;

// The same plan with the comparison given: the plan itself reads nothing,
// not even archive.file (only its path and size), so that it can be worked
// out in memory.
Result<ArchiveEdit, std::string> planUpdate(const unpack::ArchiveInput& archive,
                                            const std::vector<vrk::EntryFields>& entries,
                                            const pack::SourceTree& files,
                                            const HoldsEntryData& holdsEntryData);

// The archive without the entries marked in removed (by table index).
// Fails when an entry whose data are kept lies past the archive's end.
// Reads nothing: only archive's path and size are used.
Result<ArchiveEdit, std::string> planRemoval(const unpack::ArchiveInput& archive,
                                             const std::vector<vrk::EntryFields>& entries,
                                             const std::vector<bool>& removed);

}  // namespace edit
