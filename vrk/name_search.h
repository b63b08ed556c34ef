// What vrk names does around the search itself: feeding it the archive's
// entries and the files to scan, and writing name lists (alone, or after
// the lists they extend). The report's words are names/report_text.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "names/entry_feed.h"
#include "names/guess.h"
#include "names/name_finder.h"
#include "names/report_text.h"
#include "report/diagnostics.h"
#include "report/progress.h"
#include "unpack/archive_input.h"
#include "unpack/name_sources.h"

namespace vrkcli {

using names::SourceLoss;

// The sources are read in the order of the evidence they give: the name
// lists and the files to scan, which the user chose, before the archive's
// own data, so that the cap on kept strings never crowds them out. Each
// source that lost strings to the cap is added to losses.

// Reads the name lists that exist into the search, as text like any other.
// False, with an error, when one that must be read cannot be.
bool feedNameLists(names::NameFinder& finder, std::span<const unpack::NameListSource> lists,
                   std::vector<SourceLoss>& losses, report::ProgressLine& progress,
                   report::Diagnostics& diagnostics);
// Reads a file, or every regular file below a directory, into the search.
// The directory is walked as vrk create walks a tree: in the listing's
// sorted order, depth first, following links but not into a directory
// above, and stopping when links enter directories again too often; a
// file below it that cannot be read is left out with a warning. False,
// with an error, when the path cannot be read or links multiply the tree.
bool feedScan(names::NameFinder& finder, std::u16string_view path,
              std::vector<SourceLoss>& losses, report::ProgressLine& progress,
              report::Diagnostics& diagnostics);
// Reads every entry's data into the search with `jobs` threads, the
// strings kept in table order; an entry whose data run past the end of the
// archive is left out with a warning. False, with an error, when the
// archive could not be read or memory ran out.
bool feedArchive(names::NameFinder& finder, const unpack::ArchiveInput& archive, unsigned jobs,
                 report::ProgressLine& progress, std::vector<SourceLoss>& losses,
                 report::Diagnostics& diagnostics);

// The error when the search runs out of memory.
std::string outOfMemoryText(std::u16string_view archivePath);

// Shows how far the search has come on the progress line, when a line is
// due: for FinderOptions::progress.
void showSearchProgress(report::ProgressLine& progress, const names::SearchProgress& at);

// The names as name-list lines in the list's code page. A name the code
// page cannot spell is left out, with a warning.
std::string nameListText(std::span<const names::FoundName> found,
                         report::Diagnostics& diagnostics);

// Writes text to the file at destination, whole or not at all, or to
// standard output when there is none; after the bytes of the lists in
// `before` (each up to its end mark, ending in a line end), as --merge
// asks. False, with an error, on failure.
bool writeNameList(const std::optional<std::u16string>& destination,
                   std::span<const unpack::NameListSource> before, std::string_view text,
                   report::Diagnostics& diagnostics);

}  // namespace vrkcli
