// The paths that the entries in flight may create, as files and as
// directories. Threads write files side by side only where no two entries
// can meet: an entry whose file is another's file, or stands where another
// makes a directory, or the other way round, is written only after the
// entries before it, so that the later one wins, or fails, as it does when
// one thread writes them all in table order.
#pragma once

#include <string>
#include <unordered_set>

#include "unpack/entry_target.h"

namespace unpack {

struct PathClaims {
    std::unordered_set<std::u16string> files;        // by platform::outputPathKey
    std::unordered_set<std::u16string> directories;  // every directory on the way
};

// Claims the paths target may create: its path and the path of its hex
// names, and the directories above them. True when one of them meets a
// path claimed before.
bool claimEntryPaths(PathClaims& claims, const EntryTarget& target);
void clearClaims(PathClaims& claims);

}  // namespace unpack
