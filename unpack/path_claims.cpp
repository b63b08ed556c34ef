#include "unpack/path_claims.h"

#include <vector>

#include "platform/platform.h"

namespace unpack {

namespace {

struct PathKeys {
    std::vector<std::u16string> files;
    std::vector<std::u16string> directories;
};

void addKeys(PathKeys& keys, std::u16string_view path) {
    for (std::size_t slash = path.find(u'/'); slash != std::u16string_view::npos;
         slash = path.find(u'/', slash + 1))
        keys.directories.push_back(platform::outputPathKey(path.substr(0, slash)));
    keys.files.push_back(platform::outputPathKey(path));
}

}  // namespace

bool claimEntryPaths(PathClaims& claims, const EntryTarget& target) {
    PathKeys keys;
    addKeys(keys, target.path);
    if (!target.fallbackPath.empty()) addKeys(keys, target.fallbackPath);
    bool meets = false;
    // Two entries may share directories; but a directory where a file is
    // to be, or a file where a directory was claimed (made by an entry
    // that may still make it later, on the calling thread), is a meeting.
    for (const std::u16string& directory : keys.directories)
        meets = meets || claims.files.contains(directory);
    for (const std::u16string& file : keys.files)
        meets = meets || claims.files.contains(file) || claims.directories.contains(file);
    for (std::u16string& directory : keys.directories) claims.directories.insert(std::move(directory));
    for (std::u16string& file : keys.files) claims.files.insert(std::move(file));
    return meets;
}

void clearClaims(PathClaims& claims) {
    claims.files.clear();
    claims.directories.clear();
}

}  // namespace unpack
