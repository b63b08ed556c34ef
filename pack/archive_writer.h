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

// The archive being edited, whose kept data an edit copies: runs of kept
// entries that lie one after another there are copied as one range, by the
// kernel where it can.
struct KeptArchive {
    platform::File* file;  // closed by the writer, see writeArchive
    std::u16string_view path;  // for messages
};

// Writes the count, the table (offsets and sizes already assigned) and
// every source file's contents in table order to target; the data of kept
// files come from kept. A source file that cannot be read or whose size is
// no longer the one measured fails the write, as does a kept archive that
// ends early. On failure the temporary file is removed, target is left as
// it was, and the result says what went wrong, naming the file. The kept
// archive is closed before target is replaced, as Windows replaces no open
// file; it may be target itself. Up to jobs threads read the files ahead
// of the one that writes, which copies large ones itself; the bytes
// written and the calls of fileWritten, in table order on the calling
// thread, are the same for every number of jobs.
//
// beforeRename, when given, runs once the archive is written whole and
// closed, just before it replaces target: what it writes is in place before
// the archive is, and its failure leaves target as it was.
using BeforeRename = std::function<Result<Ok, std::string>()>;
Result<Ok, std::string> writeArchive(const SourceTree& tree, std::u16string_view target,
                                     const FileWritten& fileWritten = {},
                                     const KeptArchive* kept = nullptr, unsigned jobs = 1,
                                     const BeforeRename& beforeRename = {});

}  // namespace pack
