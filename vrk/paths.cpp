/*
 * Works on the text of a path alone and asks nothing of the file system. directoryOf leaves the
 * trimming to withoutTrailingSeparators, so both treat roots alike.
 */
#include "vrk/paths.h"

#include "platform/platform.h"

namespace vrkcli {

namespace {

bool isSeparator(char16_t unit) {
    return platform::kComponentSeparators.find(unit) != std::u16string_view::npos;
}

}  // namespace

std::u16string fileNameOf(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(platform::kComponentSeparators);
    return std::u16string(separator == std::u16string_view::npos ? path
                                                                 : path.substr(separator + 1));
}

std::u16string directoryOf(std::u16string_view path) {
    const std::size_t separator = path.find_last_of(platform::kComponentSeparators);
    if (separator == std::u16string_view::npos) return u".";
    // The separator goes along, so that "/game.vrk" leaves "/" and not an empty path;
    // "maps//game.vrk" still becomes "maps".
    return withoutTrailingSeparators(path.substr(0, separator + 1));
}

std::u16string withoutTrailingSeparators(std::u16string_view path) {
    // A single unit is never removed, which also keeps the index size() - 2 in range.
    while (path.size() > 1 && isSeparator(path.back()) && path[path.size() - 2] != u':')
        path.remove_suffix(1);
    return std::u16string(path);
}

}  // namespace vrkcli
