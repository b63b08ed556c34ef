// The paths that the entries in flight may create, as files and as
// directories. Threads write files side by side only where no two entries
// can meet: an entry whose file is another's file, or stands where another
// makes a directory, or the other way round, is written only after the
// entries before it, so that the later one wins, or fails, as it does when
// one thread writes them all in table order.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "unpack/entry_target.h"

namespace unpack {

// Each path (by platform::outputPathKey) with the entries that claim it.
struct PathClaims {
    std::unordered_map<std::u16string, std::size_t> files;
    std::unordered_map<std::u16string, std::size_t> directories;  // every one on the way
};

// What one entry claimed, to be given back once it is done.
struct EntryClaim {
    std::vector<std::u16string> files;
    std::vector<std::u16string> directories;
};

// Claims the paths target may create: its path and the path of its hex
// names, and the directories above them. True when one of them meets a
// path claimed by another entry.
bool claimEntryPaths(PathClaims& claims, const EntryTarget& target, EntryClaim& claim);
void releaseEntryPaths(PathClaims& claims, EntryClaim& claim);

}  // namespace unpack
