// The name list that create keeps beside an archive: the names of the
// packed tree that the list does not name yet, added to it in place, so that
// list and extract show what was packed.
#pragma once

#include <string>
#include <string_view>

#include "format/result.h"
#include "pack/source_tree.h"
#include "report/diagnostics.h"

namespace vrkcli {

// Adds a line to the list at listPath for each name of the tree walked from
// root whose hash the list does not name yet: directories first, then
// files, each sorted by its text; the list is created when there is none
// and something to add, and left alone when there is nothing. A name the
// list's code page cannot spell, or that a line cannot hold exactly, is
// left out with a warning. The error, for the caller to report, when the
// list cannot be read or written. Create and update call it just before
// the archive is put in place, so that a list that fails leaves the
// archive as it was. linesAdded, when given, gets the number of lines added.
vrk::Result<vrk::Ok, std::string> addTreeNames(const pack::SourceTree& tree,
                                               std::u16string_view root,
                                               std::u16string_view listPath,
                                               report::Diagnostics& diagnostics,
                                               std::size_t* linesAdded = nullptr);

// Refuses, with one error line, a list path that is a directory, before
// anything is read or written; an empty path (no list) passes.
bool mayWriteNameList(std::u16string_view listPath, report::Diagnostics& diagnostics);

// Writes the list at path again, whole or not at all, with lines (each
// ending in a line end) added: every byte already there stays, and the
// lines go after its last line, before its end mark (byte 0x1A) when it has
// one, so that readers see them. A missing list is created.
vrk::Result<vrk::Ok, std::string> insertNameListLines(std::u16string_view path,
                                                      std::string_view lines);

}  // namespace vrkcli
