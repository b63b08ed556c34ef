#include "unpack/path_claims.h"

#include "platform/platform.h"

namespace unpack {

namespace {

void addKeys(EntryClaim& claim, std::u16string_view path) {
    for (std::size_t slash = path.find(u'/'); slash != std::u16string_view::npos;
         slash = path.find(u'/', slash + 1))
        claim.directories.push_back(platform::outputPathKey(path.substr(0, slash)));
    claim.files.push_back(platform::outputPathKey(path));
}

void release(std::unordered_map<std::u16string, std::size_t>& claimed, const std::u16string& key) {
    const auto found = claimed.find(key);
    if (found != claimed.end() && --found->second == 0) claimed.erase(found);
}

}  // namespace

bool claimEntryPaths(PathClaims& claims, const EntryTarget& target, EntryClaim& claim) {
    claim.files.clear();
    claim.directories.clear();
    addKeys(claim, target.path);
    if (!target.fallbackPath.empty()) addKeys(claim, target.fallbackPath);
    bool meets = false;
    // Entries may share directories; but a directory where a file is to be,
    // or a file where a directory may be made (by an entry whose work is
    // not done yet), is a meeting.
    for (const std::u16string& directory : claim.directories)
        meets = meets || claims.files.contains(directory);
    for (const std::u16string& file : claim.files)
        meets = meets || claims.files.contains(file) || claims.directories.contains(file);
    for (const std::u16string& directory : claim.directories) ++claims.directories[directory];
    for (const std::u16string& file : claim.files) ++claims.files[file];
    return meets;
}

void releaseEntryPaths(PathClaims& claims, EntryClaim& claim) {
    for (const std::u16string& directory : claim.directories)
        release(claims.directories, directory);
    for (const std::u16string& file : claim.files) release(claims.files, file);
    claim.files.clear();
    claim.directories.clear();
}

}  // namespace unpack
