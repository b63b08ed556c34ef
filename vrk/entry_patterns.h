// Choosing an archive's entries by the patterns of the command line, for
// every command that takes them: an entry is chosen when there are no
// patterns or a pattern selects its listed path (see pattern/path_pattern.h),
// and a pattern that chose nothing is an error once the entries are done.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "pattern/selection.h"
#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/name_list.h"
#include "vrk/command_parser.h"

namespace vrkcli {

// The PATTERN arguments, each taken as it is given: "[a,b]" is one pattern.
OptionHandle addPatternArguments(CommandParser& parser, std::vector<std::string>& patterns,
                                 std::string description);

// The pattern arguments, with the separators of this platform.
pattern::Selection entrySelectionOf(const std::vector<std::string>& arguments);

// Whether the entry is chosen; its listed path is worked out only when
// there are patterns to match it against.
bool choosesEntry(pattern::Selection& selection, const unpack::NameTable& names,
                  const vrk::EntryFields& entry);
// The same for an entry whose listed path is at hand.
bool choosesPath(pattern::Selection& selection, std::u16string_view listedPath);

// Calls visit with every path the patterns were matched against, once
// more, for the hints about patterns that chose nothing.
using PathVisitor = std::function<void(std::u16string_view path)>;
using PathWalk = std::function<void(const PathVisitor& visit)>;

// The listed path of every entry of the archive, in table order (none past
// a block of the table that cannot be read).
// With unnamedOnly, only the paths of entries --unnamed chooses.
PathWalk listedPathsOf(const unpack::ArchiveInput& archive, const unpack::NameTable& names,
                       bool unnamedOnly = false);

// --unnamed: only entries whose listed path shows a hex name.
bool choosesUnnamed(bool unnamedOnly, const unpack::NameTable& names, const vrk::EntryFields& entry);

// "PATTERN: no entry matches" for every pattern that chose nothing, with
// what it was most likely meant to choose among the paths that paths
// visits (see vrk/suggestion.h); paths is walked only when a pattern chose
// nothing, and once for all of them.
void reportUnmatchedPatterns(const pattern::Selection& selection, const PathWalk& paths,
                             report::Diagnostics& diagnostics);

}  // namespace vrkcli
