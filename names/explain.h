// Where each name came from, for a user to judge what to trust: one line
// per name written and per guess, tab-separated:
//
//   HASH  KIND  FROM  ENTRIES  NAME
//
// HASH in eight hex digits; KIND pair, single, composed, self, series, type
// or guess; FROM "entry N" (an entry's index in the table), "scan N" (the
// Nth file scanned, from 0), "-" (no string: a directory confirmed by the
// verified ones below it) or, for a guess, "joined" (a prefix and a suffix
// of the evidence joined); the
// indices of the entries the name names, comma-separated, at most
// kExplainedEntries of them then "+N"; and the name in UTF-8.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "names/name_finder.h"

namespace names {

inline constexpr std::size_t kExplainedEntries = 8;

std::string_view kindName(NameKind kind);

// The lines of named (in name-list order) then of guesses (in their order).
std::string explainText(const NameFinder& finder, std::span<const FoundName> named,
                        std::span<const FoundName> guesses);

}  // namespace names
