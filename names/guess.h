// Guessing: names beyond the evidence, for the hashes the search left
// unnamed. A guess is only a text of the right hash, confirmed by nothing
// else, so guesses are kept apart from the names the search found and
// never written with them.
//
// Three kinds, each a prefix joined with a suffix meet-in-the-middle
// (join.h):
// - a known directory (named, listed, or above one) plus "/" and a word of
//   the data, against the unnamed directory hashes;
// - a word of the data plus a known extension, against the unnamed file
//   name hashes;
// - a numbered series: the stem of a known file name or of a word that
//   ends in digits, without those digits, plus a number (0-999, or 00-99,
//   000-999, 0000-9999) and a known extension, against the unnamed file
//   name hashes ("level" + "07" + ".map").
#pragma once

#include <cstdint>
#include <vector>

#include "names/name_finder.h"

namespace names {

struct Guesses {
    std::vector<FoundName> names;  // not verified; a hash may have several
    std::uint64_t candidatesTested = 0;  // prefix-suffix pairs covered
    double expectedChanceMatches = 0;    // of those, matching by chance alone
};

Guesses guessNames(const NameFinder& finder, const Findings& findings);

}  // namespace names
