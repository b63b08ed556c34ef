// Walking archive.vrk.out: every file below it becomes one table entry with
// the hashes of its relative directory and name, and one source file whose
// contents are copied into the archive when it is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"

namespace vrkpack {

using vrk::Ok;
using vrk::Result;

inline constexpr std::u16string_view kSourceRoot = u"archive.vrk.out";

struct SourceFile {
    std::u16string path;
    std::uint64_t size = 0;  // as measured during the walk
};

// table[i] and files[i] describe the same file, in walk order.
struct SourceTree {
    std::vector<vrk::TableEntry> table;
    std::vector<SourceFile> files;
};

struct WalkFailure {
    std::u16string path;
    platform::SysError error;
};

// Walks one level with relative directory "" (the root), "/a" or "/a/b",
// depth first and pre-order in the listing order, appending every file.
// Directories already on the walk path are not entered again (a cycle of
// links) and entries that are neither files nor directories are skipped,
// each with a warning.
Result<Ok, WalkFailure> walkDirectory(SourceTree& tree, const std::u16string& relativeDirectory,
                                      std::vector<platform::FileIdentity>& walkPath);

// Walks the whole tree. A missing archive.vrk.out leaves the tree empty.
Result<Ok, WalkFailure> walkSourceTree(SourceTree& tree);

}  // namespace vrkpack
