// The report of a search and of guessing, and the progress of both, in
// words: one line each, for a caller to put on stderr or a progress line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "names/guess.h"
#include "names/name_finder.h"

namespace names {

// A source of strings and how many of its strings the cap on kept strings
// left out (each occurrence counted).
struct SourceLoss {
    std::string shownAs;
    std::uint64_t stringsNotKept = 0;
};

// The report of the search, a line each, with a line for each source that
// lost strings to the cap on kept strings.
std::vector<std::string> reportLines(const FindingReport& report,
                                     std::span<const SourceLoss> losses);

// What guessing did; destination as the user reads it.
std::string guessReportLine(const Guesses& guesses, std::string_view destination);

// How far the search has come, for a progress line.
std::string searchProgressText(const SearchProgress& at);

}  // namespace names
