// Creates the directories above an output file, each once per run.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace vrkunpack {

// Directories this run created or found already there.
struct KnownDirectories {
    std::unordered_set<std::u16string> paths;
};

// Creates the directory named by the text before every "/" of outputPath,
// left to right, skipping those already known. A failed creation is left
// for the file's own creation to report.
void createDirectoryChain(KnownDirectories& known, std::u16string_view outputPath);

}  // namespace vrkunpack
