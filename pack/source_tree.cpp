#include "pack/source_tree.h"

#include <algorithm>

namespace pack {

namespace {

using platform::displayText;

WalkFailure cannotRead(std::u16string path, platform::SysError error) {
    return {WalkFailure::Kind::CannotRead, std::move(path), error, {}};
}

WalkFailure holdsForbidden(std::u16string path) {
    return {WalkFailure::Kind::HoldsForbiddenDirectory, std::move(path), {}, {}};
}

struct Walk {
    SourceTree& tree;
    const WalkOptions& options;
    report::Diagnostics& diagnostics;
    std::vector<platform::FileIdentity> path{};  // the directories from the root down
};

bool isOnWalkPath(const Walk& walk, const platform::FileIdentity& identity) {
    return identity.known && std::find(walk.path.begin(), walk.path.end(), identity) != walk.path.end();
}

// Whether the directory at directoryPath is the forbidden one. The listing
// gives identities where the system has them cheaply; elsewhere the
// directory is asked for its own.
bool isForbidden(const Walk& walk, const std::u16string& directoryPath,
                 platform::FileIdentity identity) {
    if (!walk.options.forbiddenDirectory) return false;
    if (!identity.known) {
        auto asked = platform::identifyDirectory(directoryPath);
        if (!asked) return false;
        identity = asked.value();
    }
    return identity.known && identity == *walk.options.forbiddenDirectory;
}

Result<Ok, WalkFailure> addFile(Walk& walk, vrk::NameHash dirHash, const platform::DirEntry& entry,
                                std::u16string path) {
    SourceTree& tree = walk.tree;
    tree.table.push_back(vrk::encodeTableEntry(0, 0, dirHash, vrk::fileNameHash(entry.name)));
    tree.files.push_back(SourceFile{std::move(path), entry.size});
    tree.dataBytes += entry.size;
    // Checked as the walk goes, so that a tree whose links multiply fails as
    // soon as it is too large rather than after walking all of it.
    const std::uint64_t required = vrk::dataAreaStart(tree.table.size()) + tree.dataBytes;
    if (required > walk.options.archiveLimit) {
        return WalkFailure{WalkFailure::Kind::TooLarge, {}, {},
                           {tree.table.size(), required, walk.options.archiveLimit}};
    }
    return Ok{};
}

// directory + "/" + name, without spare capacity: the walk keeps one path
// per file until the archive is written.
std::u16string childPath(const std::u16string& directory, std::u16string_view name) {
    std::u16string path;
    path.reserve(directory.size() + 1 + name.size());
    path.append(directory).append(u"/").append(name);
    return path;
}

Result<Ok, WalkFailure> walkDirectory(Walk& walk, const std::u16string& relativeDirectory) {
    const std::u16string directoryPath = walk.options.root + relativeDirectory;
    auto listing = platform::listDirectory(directoryPath);
    if (!listing) return cannotRead(directoryPath, listing.error());

    const vrk::NameHash dirHash = vrk::directoryHash(relativeDirectory);
    for (const platform::DirEntry& entry : listing.value()) {
        std::u16string entryPath = childPath(directoryPath, entry.name);
        switch (entry.kind) {
            case platform::EntryKind::Directory: {
                if (entry.name == u"." || entry.name == u"..") continue;
                if (isOnWalkPath(walk, entry.identity)) {
                    report::note(walk.diagnostics,
                                 displayText(entryPath) +
                                     ": links back to a directory above it; not entered again");
                    continue;
                }
                if (isForbidden(walk, entryPath, entry.identity))
                    return holdsForbidden(entryPath);
                walk.path.push_back(entry.identity);
                auto walked = walkDirectory(walk, childPath(relativeDirectory, entry.name));
                walk.path.pop_back();
                if (!walked) return walked;
                break;
            }
            case platform::EntryKind::Other:
                report::note(walk.diagnostics,
                             displayText(entryPath) +
                                 ": neither a regular file nor a directory; skipped");
                break;
            case platform::EntryKind::File:
                if (entry.statusError.code != 0)
                    return cannotRead(entryPath, entry.statusError);
                if (auto added = addFile(walk, dirHash, entry, std::move(entryPath)); !added)
                    return added;
                break;
        }
    }
    return Ok{};
}

}  // namespace

Result<Ok, WalkFailure> walkSourceTree(SourceTree& tree, const WalkOptions& options,
                                       report::Diagnostics& diagnostics) {
    auto root = platform::identifyDirectory(options.root);
    if (!root) {
        if (platform::isNotFound(root.error()) && !options.rootRequired)
            return Ok{};  // nothing to pack
        return cannotRead(options.root, root.error());
    }
    Walk walk{tree, options, diagnostics, {root.value()}};
    if (isForbidden(walk, options.root, root.value()))
        return holdsForbidden(options.root);
    auto walked = walkDirectory(walk, u"");
    // A root that is a file rather than a directory also means there is
    // nothing to pack.
    if (!walked && !options.rootRequired && walked.error().kind == WalkFailure::Kind::CannotRead &&
        walked.error().path == options.root && platform::isNotFound(walked.error().error))
        return Ok{};
    return walked;
}

std::string describeTooLarge(const vrk::LayoutTooLarge& tooLarge) {
    return std::to_string(tooLarge.entryCount) + " files need an archive of " +
           std::to_string(tooLarge.requiredBytes) + " bytes, more than the format's " +
           std::to_string(tooLarge.limitBytes);
}

std::string describeWalkFailure(const WalkFailure& failure) {
    if (failure.kind == WalkFailure::Kind::TooLarge) return describeTooLarge(failure.tooLarge);
    return displayText(failure.path) + ": can't read: " + platform::describe(failure.error);
}

}  // namespace pack
