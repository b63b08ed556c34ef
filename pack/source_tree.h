// Walking a source tree: every file below its root becomes one table entry
// with the hashes of its relative directory and name, and one source file
// whose contents are copied into the archive when it is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "report/diagnostics.h"

namespace pack {

using vrk::Ok;
using vrk::Result;

struct SourceFile {
    std::u16string path;
    std::uint64_t size = 0;  // as measured during the walk
};

// table[i] and files[i] describe the same file, in walk order.
struct SourceTree {
    std::vector<vrk::TableEntry> table;
    std::vector<SourceFile> files;
    std::uint64_t dataBytes = 0;  // the sum of all sizes
};

struct WalkOptions {
    std::u16string root;
    // Where the walk stops: an archive of the files so far would be larger.
    std::uint64_t archiveLimit = vrk::kMaxArchiveBytes;
    // A directory the tree must not contain, such as the one the archive is
    // written to.
    std::optional<platform::FileIdentity> forbiddenDirectory;
    // Whether a root that is missing or not a directory fails the walk;
    // otherwise it means there is nothing to pack.
    bool rootRequired = false;
};

struct WalkFailure {
    enum class Kind { CannotRead, TooLarge, HoldsForbiddenDirectory };
    Kind kind = Kind::CannotRead;
    std::u16string path;                 // CannotRead, HoldsForbiddenDirectory
    platform::SysError error;            // CannotRead
    vrk::LayoutTooLarge tooLarge;        // TooLarge
};

// Walks the whole tree, depth first and pre-order in the listing order,
// appending every file. Directories already on the walk path are not
// entered again (a cycle of links) and entries that are neither files nor
// directories are skipped, each with a warning. A missing root leaves the
// tree empty. The walk stops as soon as the files so far need a larger
// archive than the limit.
Result<Ok, WalkFailure> walkSourceTree(SourceTree& tree, const WalkOptions& options,
                                       report::Diagnostics& diagnostics);

// "N files need an archive of B bytes, more than the format's L"
std::string describeTooLarge(const vrk::LayoutTooLarge& tooLarge);
// "PATH: can't read: CAUSE", or the TooLarge text; HoldsForbiddenDirectory
// is for the caller to word, as it knows what the directory holds.
std::string describeWalkFailure(const WalkFailure& failure);

}  // namespace pack
