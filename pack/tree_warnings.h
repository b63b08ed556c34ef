// Files of a walked tree that are probably not meant to be packed as they
// are: a tree extracted flat, whose files pack under hashes of their own
// names rather than of the entries they came from, and the backup, swap and
// lock files editors leave beside the files they edit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pack/source_tree.h"
#include "report/diagnostics.h"

namespace pack {

// A file directly in the root whose name holds '%' looks like one written
// flat ("data%maps%level1.bin"). One warning names the first such file of
// the tree walked from root; remedy says how to get a tree that packs back.
void warnOfFlatNames(const SourceTree& tree, std::u16string_view root, std::string_view remedy,
                     report::Diagnostics& diagnostics);

// Whether a file name looks like an editor's leftover: "name~", ".name.swp",
// "#name#" or ".#name".
bool isEditorLeftover(std::u16string_view name);

// One warning for the files (positions in tree; null: every file) that
// look like editors' leftovers: the first by its path, how many, and remedy.
void warnOfEditorLeftovers(const SourceTree& tree, const std::vector<std::size_t>* files,
                           std::string_view remedy, report::Diagnostics& diagnostics);

}  // namespace pack
