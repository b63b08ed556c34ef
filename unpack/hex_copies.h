// Copies of an entry that an earlier extraction left under hex names: one
// run without a name list writes dir-hex/name-hex, and one with only some
// names a mix. When the entry is written under its readable path, a copy
// holding exactly its data is removed, so that the tree holds each entry
// once and packs again without two files of one pair; a copy with other
// bytes (edited since) is left, and said.
#pragma once

#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "unpack/archive_input.h"
#include "unpack/archive_window.h"
#include "unpack/entry_target.h"

namespace unpack {

// The paths below the root the entry could have been written under with
// some of its names hex (nested form), other than its own; none when its
// path is all hex already.
std::vector<std::u16string> hexCopyPaths(const EntryTarget& target, const vrk::EntryFields& entry);

struct HexCopy {
    enum class Kind {
        Removed,       // held the entry's data
        Different,     // other bytes, or not a regular file: left
        RemoveFailed,  // held the entry's data but could not be removed
    };
    Kind kind = Kind::Removed;
    std::u16string path;  // below the root
    platform::SysError error;  // RemoveFailed
};

// Looks at each of paths (hexCopyPaths of the entry whose file stands at
// targetPath), reached from root or, when it lies in the same directory as
// the entry's file, from targetDirectory. Nothing there, or a directory
// there, is no copy.
std::vector<HexCopy> settleHexCopies(const ArchiveInput& archive, ArchiveWindow& window,
                                     const vrk::EntryFields& entry,
                                     const platform::Directory& root,
                                     const platform::Directory& targetDirectory,
                                     std::u16string_view targetPath,
                                     const std::vector<std::u16string>& paths);

}  // namespace unpack
