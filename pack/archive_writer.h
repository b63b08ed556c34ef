// Writing the archive so that it appears whole or not at all: everything
// goes to a temporary file in the same directory, which replaces the target
// only after every write and the close succeeded (a FIFO or device target
// is written in place; see platform::createNamedOutput).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pack/source_tree.h"

namespace pack {

// Called after each source file's contents went into the archive.
using FileWritten = std::function<void(const SourceFile&)>;

// Writes the count, the table (offsets and sizes already assigned) and
// every source file's contents in table order to target. A source file that
// cannot be read or whose size is no longer the one measured fails the
// write. On failure the temporary file is removed, target is left as it
// was, and the result says what went wrong, naming the file.
Result<Ok, std::string> writeArchive(const SourceTree& tree, std::u16string_view target,
                                     const FileWritten& fileWritten = {});

}  // namespace pack
