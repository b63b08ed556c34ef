/*
 * Collects the files below the source root by recursion, adding a table entry and a source file
 * for each in the same step, so that the two lists stay parallel. The identities of the
 * directories from the root down to the current one are kept on a stack, which is how a link back
 * to one of them is found. The first directory or file that can't be read ends the walk and its
 * failure is passed up; a missing root counts as an empty tree.
 */
#include "vrkpack/source_tree.h"

#include <algorithm>

#include "vrkpack/report.h"

namespace vrkpack {

namespace {

bool isOnWalkPath(const std::vector<platform::FileIdentity>& walkPath,
                  const platform::FileIdentity& identity) {
    // A directory of unknown identity matches nothing, so a cycle through it is not noticed here.
    return identity.known && std::find(walkPath.begin(), walkPath.end(), identity) != walkPath.end();
}

}  // namespace

Result<Ok, WalkFailure> walkDirectory(SourceTree& tree, const std::u16string& relativeDirectory,
                                      std::vector<platform::FileIdentity>& walkPath) {
    const std::u16string directoryPath = std::u16string(kSourceRoot) + relativeDirectory;
    auto listing = platform::listDirectory(directoryPath);
    if (!listing) return WalkFailure{directoryPath, listing.error()};

    // One hash serves all files of this level: for "archive.vrk.out/a/b.txt" it is taken of "/a",
    // and the file's own hash of "b.txt".
    const vrk::NameHash dirHash = vrk::directoryHash(relativeDirectory);
    for (const platform::DirEntry& entry : listing.value()) {
        const std::u16string entryPath = directoryPath + u"/" + entry.name;
        switch (entry.kind) {
            case platform::EntryKind::Directory: {
                if (entry.name == u"." || entry.name == u"..") continue;
                if (isOnWalkPath(walkPath, entry.identity)) {
                    report(platform::displayText(entryPath) +
                         ": links back to a directory above it; not entered again");
                    continue;
                }
                walkPath.push_back(entry.identity);
                auto walked = walkDirectory(tree, relativeDirectory + u"/" + entry.name, walkPath);
                // Popped before the result is looked at, so the stack is balanced on failure too.
                // A directory reached by two separate links is therefore walked twice; only one
                // still open above is refused.
                walkPath.pop_back();
                if (!walked) return walked;
                break;
            }
            case platform::EntryKind::Other:
                report(platform::displayText(entryPath) +
                     ": neither a regular file nor a directory; skipped");
                break;
            case platform::EntryKind::File:
                if (entry.statusError.code != 0) return WalkFailure{entryPath, entry.statusError};
                // The first two values stay zero during the walk; only the hashes are known here.
                tree.table.push_back(
                    vrk::encodeTableEntry(0, 0, dirHash, vrk::fileNameHash(entry.name)));
                tree.files.push_back(SourceFile{entryPath, entry.size});
                break;
        }
    }
    return Ok{};
}

Result<Ok, WalkFailure> walkSourceTree(SourceTree& tree) {
    auto root = platform::identifyDirectory(kSourceRoot);
    if (!root) {
        if (platform::isNotFound(root.error())) return Ok{};  // nothing to pack
        return WalkFailure{std::u16string(kSourceRoot), root.error()};
    }
    // The root starts the stack, so a link back to it is caught as well.
    std::vector<platform::FileIdentity> walkPath{root.value()};
    auto walked = walkDirectory(tree, u"", walkPath);
    // archive.vrk.out being a file rather than a directory also means there
    // is nothing to pack.
    if (!walked && walked.error().path == kSourceRoot &&
        platform::isNotFound(walked.error().error))
        return Ok{};
    return walked;
}

}  // namespace vrkpack
