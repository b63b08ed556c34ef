// The whole entry table of an opened archive in memory, 16 bytes per entry,
// as checking it needs; running out of memory for it is an error, not an
// abort.
#pragma once

#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "unpack/archive_input.h"

namespace check {

// Every entry in table order, or a line saying why not, naming the archive.
vrk::Result<std::vector<vrk::EntryFields>, std::string> readWholeTable(
    const unpack::ArchiveInput& archive);

}  // namespace check
