/*
 * Creates an output file's parent directories from the outermost inward, using the set of known
 * paths to avoid repeated system calls.
 */
#include "vrkunpack/directory_chain.h"

#include "platform/platform.h"

namespace vrkunpack {

void createDirectoryChain(KnownDirectories& known, std::u16string_view outputPath) {
    const std::size_t lastSlash = outputPath.rfind(u'/');
    if (lastSlash == std::u16string_view::npos) return;
    // Most entries share their directory with one before them.
    if (known.paths.contains(std::u16string(outputPath.substr(0, lastSlash)))) return;
    std::u16string prefix;
    for (std::size_t slash = outputPath.find(u'/'); slash != std::u16string_view::npos;
         slash = outputPath.find(u'/', slash + 1)) {
        // For "a/b/c.txt" prefix is "a", then "a/b"; the last component is never created.
        prefix.assign(outputPath.substr(0, slash));
        if (known.paths.contains(prefix)) continue;
        // Only successes are remembered, so a failed prefix is tried again for the next entry.
        if (platform::createDirectory(prefix)) known.paths.insert(prefix);
    }
}

}  // namespace vrkunpack
