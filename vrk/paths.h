// Taking apart the paths given on the command line, split at the separators
// the platform honours.
#pragma once

#include <string>
#include <string_view>

namespace vrkcli {

// The last component: "maps/game.vrk" gives "game.vrk".
std::u16string fileNameOf(std::u16string_view path);
// Everything before the last component, or "." when there is nothing
// before it: "maps/game.vrk" gives "maps", "/game.vrk" gives "/".
std::u16string directoryOf(std::u16string_view path);
// The path less the separators it ends in, keeping a root's own separator
// ("/", and a drive's as in "C:/").
std::u16string withoutTrailingSeparators(std::u16string_view path);

}  // namespace vrkcli
