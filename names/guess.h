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
//
// The candidates (prefix-suffix pairs) tried are bounded by a budget: a
// large word list makes billions of them. Each kind gets an equal share of
// it, and what a kind does not need goes to the others; a kind cut short
// tries its first prefixes (directories and series stems sorted, words in
// the order wordsOf gives them) with all suffixes. What is left untried is
// counted.
#pragma once

#include <cstdint>
#include <vector>

#include "names/name_finder.h"

namespace names {

// Candidates tried by default: seconds of work (each costs a hash and a
// lookup at most, meet-in-the-middle often far less), and more than the
// guessing of the game data names_eval scores takes (up to 82 million).
inline constexpr std::uint64_t kDefaultGuessBudget = 100'000'000;

struct Guesses {
    std::vector<FoundName> names;  // not verified; a hash may have several
    std::uint64_t candidatesTested = 0;  // prefix-suffix pairs covered
    std::uint64_t candidatesLeftUntried = 0;  // beyond the budget
    double expectedChanceMatches = 0;    // of those tried, matching by chance alone
    // Guesses dropped: of an extension their entry's data contradict, and
    // of chance patterns: members of a numbered series spread over
    // unrelated directories, short names another short text collides with.
    std::size_t contradictedByType = 0;
    std::size_t chancePatternsDropped = 0;
};

Guesses guessNames(const NameFinder& finder, const Findings& findings,
                   std::uint64_t budget = kDefaultGuessBudget);

}  // namespace names
