// A set of patterns that choose paths together, and which of them chose
// anything: a path is selected when any pattern selects it. Used for the
// listed paths of archive entries and for the files and directories of a
// tree as it is walked (a selected directory selects everything below it,
// so a walk may leave it unentered). Pure: no I/O.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/path_pattern.h"

namespace pattern {

struct Selection {
    std::vector<PathPattern> patterns;
    std::vector<bool> matched;  // by pattern: whether it has selected a path yet
    MatchScratch scratch;
};

// The patterns compiled with the platform's separators (see compilePattern).
Selection selectionOf(std::span<const std::u16string> texts, std::u16string_view separators);

// Whether any pattern selects path; every pattern that does is marked as
// matched. With no patterns, nothing is selected.
bool selects(Selection& selection, std::u16string_view path, PathKind kind);

}  // namespace pattern
