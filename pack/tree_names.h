// The names a walk hashed, for a name list: each file's directory below the
// root ("/data/maps", or the empty text for the root itself) and its file
// name. A hex name spells its hash and is no name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "pack/source_tree.h"

namespace pack {

struct TreeName {
    vrk::NameHash hash = 0;
    std::u16string text;
};

struct TreeNames {
    std::vector<TreeName> directories;  // each sorted by text, in UTF-16 units
    std::vector<TreeName> files;
};

// The names of the files of a tree walked from root whose hashes isKnown
// does not accept, one per hash: the first text in walk order, and a hash
// that names a directory is not named again as a file (a list does not tell
// the two apart).
TreeNames newTreeNames(const SourceTree& tree, std::u16string_view root,
                       const std::function<bool(vrk::NameHash)>& isKnown);

}  // namespace pack
