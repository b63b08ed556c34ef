// What already stands where an entry's file goes, told without changing it:
// nothing, a regular file with exactly the entry's data, or something else
// (other bytes, a link, a FIFO, a device). Links are never followed and a
// FIFO or device is never opened for reading, where a read could block.
#pragma once

#include <string>
#include <string_view>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "unpack/archive_input.h"
#include "unpack/archive_window.h"

namespace unpack {

// The existing file is read this much at a time: memory does not follow
// the entry's size.
inline constexpr std::size_t kCompareChunkBytes = 64 << 10;

struct ExistingFile {
    enum class Kind {
        Missing,    // nothing, or a directory: creating the file says what follows
        Same,       // a regular file holding exactly the entry's data
        Different,  // other bytes, or not a regular file, or unreadable
        Failed,     // the archive could not be read: problem says why
    };
    Kind kind = Kind::Missing;
    std::string problem;
};

// Compares the regular file `existing` with the entry's data, a chunk at a
// time.
ExistingFile compareWithEntry(const ArchiveInput& archive, ArchiveWindow& window,
                              const vrk::EntryFields& entry, platform::File existing);

// Looks at what stands at name in directory and compares it with the entry.
ExistingFile examineExisting(const ArchiveInput& archive, ArchiveWindow& window,
                             const vrk::EntryFields& entry, const platform::Directory& directory,
                             std::u16string_view name);

}  // namespace unpack
