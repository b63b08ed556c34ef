// How the names written are spelled. The search works on texts in lower
// case (case does not change a hash), and a name is found through strings
// that may spell it in different ways: "Tux" in a sentence, "tux" in
// "creatures/tux/tux.sprite". Each component of a name is spelled as the
// kept strings spell it most often in paths (strings of more than one
// component, or names with an extension), then most often anywhere.
#pragma once

#include <span>

#include "names/name_finder.h"
#include "names/string_index.h"

namespace names {

// Respells every name's text (given in any case) from the strings.
void spellNames(std::span<FoundName> names, const StringIndex& index, const StringStore& store);

}  // namespace names
