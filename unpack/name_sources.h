// Where an archive's names come from: the hashes its entries carry, and
// the name lists read for them.
#pragma once

#include <span>
#include <string>

#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/name_list.h"

namespace unpack {

struct NameListSource {
    std::u16string path;
    std::u16string shownAs;  // how messages name it
    // A missing list is silent; otherwise it is an error.
    bool optional = true;
};

// The file name beside file: file's directory part (up to and including
// its last separator) followed by name; name alone when file has no
// directory part. "maps/game.vrk" and "names.txt" give "maps/names.txt".
std::u16string pathBeside(std::u16string_view file, std::u16string_view name);

// Every hash the archive's entries carry, as directory or file name. Memory
// grows with the distinct hashes, not with the count.
Result<WantedHashes, ArchiveFailure> hashesOfArchive(const ArchiveInput& archive);

// Reads the lists in order into table, the first line of a hash winning
// across all of them. A list that exists but cannot be read is a warning,
// and the run goes on without it; a list that is not optional and cannot
// be read is an error, and the result is false.
bool loadNameLists(NameTable& table, std::span<const NameListSource> lists,
                   const WantedHashes& wanted, report::Diagnostics& diagnostics);

}  // namespace unpack
