// How the names written are spelled. The search works on texts in lower
// case (case does not change a hash), and a name is found through strings
// that may spell it in different ways: "Tux" in a sentence, "tux" in
// "creatures/tux/tux.sprite". Each component of a name is spelled as the
// kept strings spell it most often in paths (strings of more than one
// component, or names with an extension names are known to have), then
// most often anywhere. Without that last condition "Tux.walk" in a script
// would outvote "creatures/tux".
#pragma once

#include <set>
#include <span>
#include <string>

#include "names/name_finder.h"
#include "names/string_index.h"

namespace names {

// Respells every name's text (given in any case) from the strings;
// extensions holds the extensions of names found or known, in lower case.
// Of two lists of names at once, with one pass over the strings.
void spellNames(std::span<FoundName> names, std::span<FoundName> moreNames,
                const StringIndex& index, const StringStore& store,
                const std::set<std::u16string>& extensions);

}  // namespace names
