// Which tree vrk update puts back, and which parts of it: the tree root
// (-C DIR, or the directory vrk extract makes for the archive) and the
// files and directories named below it on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/diagnostics.h"

namespace vrkcli {

struct TreeParts {
    std::u16string root;
    // Below root, "/"-separated ("mods/level3.txt"); empty: all of the tree.
    std::vector<std::u16string> parts;
};

// The tree and its parts for ARCHIVE, the PATH arguments and -C DIR (empty
// when not given). A PATH is taken relative to the working directory, or
// else to the root. Without -C, one PATH that is a directory outside the
// default root is the root itself. Nothing, with the error reported, when
// a PATH does not exist or lies outside the root.
std::optional<TreeParts> chooseTreeParts(const std::u16string& archive,
                                         const std::vector<std::u16string>& paths,
                                         const std::u16string& directory,
                                         report::Diagnostics& diagnostics);

}  // namespace vrkcli
