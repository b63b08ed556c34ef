// Which single matches (a name that only its own hash confirms) are
// written.
//
// A single match is right or a chance match of some text tried. Chance
// matches come, first, from texts whose distinguishing part (a file name's
// stem, a directory's last component) is short: such texts fall into a
// narrow band of hash values where two of them differ by a small multiple
// of a power of 33, so "as.png" and "c1.png", "/titles/K2" and
// "/titles/it" share a hash. Beyond that they come at the rate of the texts
// tried, and most texts tried are words of running text with every known
// extension added, or whole strings read as directories. So a single match
// may be written when its distinguishing part is four units or more of
// ASCII letters, digits, "_", "-" and ".", with a letter, and it comes from
// a path (a directory some string names a file in or that a string of two
// components or more names whole, a file name after a directory) or, for
// a file, some string spells it whole with its extension, or its entry's
// data are of the kind the extension added to a word goes by ("kitty"
// before PNG data: "kitty.png"). Of the last, chance matches only count
// where they land on an entry of that kind, far fewer than of all words
// with every extension.
#pragma once

#include <string_view>

#include "names/name_finder.h"

namespace names {

inline constexpr std::size_t kMinDistinguishingUnits = 4;

// Even so, when so many texts of those kinds were tried that chance alone
// would give one of these matches in more than one search in twenty, none
// is written.
inline constexpr double kMaxExpectedChanceSingles = 0.05;

// A file name's stem (all of it without an extension), a directory's last
// component.
std::u16string_view distinguishingPart(NameRole role, std::u16string_view text);

// Long enough to leave the narrow bands of short texts.
bool isDistinguishing(std::u16string_view part);

// Long enough, and made like a name: ASCII letters, digits, "_", "-" and
// ".", with a letter.
bool isNameLike(std::u16string_view part);

// Whether a single match of this kind may be written.
bool isEligibleSingle(const FoundName& name);

}  // namespace names
