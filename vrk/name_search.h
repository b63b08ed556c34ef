// What vrk names does around the search itself: feeding it the archive's
// entries and the files to scan, writing name lists (alone, or after the
// lists they extend) and putting its report into words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "names/guess.h"
#include "names/name_finder.h"
#include "report/diagnostics.h"
#include "report/progress.h"
#include "unpack/archive_input.h"
#include "unpack/name_sources.h"

namespace vrkcli {

// Reads every entry's data into the search, in table order; an entry whose
// data run past the end of the archive is left out with a warning.
// False when the archive could not be read.
bool feedArchive(names::NameFinder& finder, const unpack::ArchiveInput& archive,
                 report::ProgressLine& progress, report::Diagnostics& diagnostics);
// Reads a file to scan into the search. False, with an error, when it
// cannot be read.
bool feedScanFile(names::NameFinder& finder, std::u16string_view path,
                  report::Diagnostics& diagnostics);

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

// The report of the search, one "vrk: " line each.
std::vector<std::string> reportLines(const names::FindingReport& report);
std::string guessReportLine(const names::Guesses& guesses, std::u16string_view destination);

}  // namespace vrkcli
