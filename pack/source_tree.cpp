/*
 * Turns a directory tree into a table of hash pairs and a list of source files, and gives the
 * entries back one at a time. walkSourceTree identifies the root, then walkDirectory recurses:
 * each entry passes the name filters, then the checks on its kind, and addFile appends a file to
 * table and files at the same position. The recursion shares one Walk, and a failure returns at
 * once through all its levels, leaving what was appended so far. Only a finished walk is searched
 * for files with equal hash pairs. entryData and advance also read edited trees, where a table
 * entry need not have a file.
 */
#include "pack/source_tree.h"

#include <algorithm>
#include <utility>

#include "pack/tree_warnings.h"

namespace pack {

namespace {

using platform::displayText;

WalkFailure failureAt(WalkFailure::Kind kind, std::u16string path) {
    WalkFailure failure;
    failure.kind = kind;
    failure.path = std::move(path);
    return failure;
}

WalkFailure cannotRead(std::u16string path, platform::SysError error) {
    WalkFailure failure = failureAt(WalkFailure::Kind::CannotRead, std::move(path));
    failure.error = error;
    return failure;
}

WalkFailure holdsForbidden(std::u16string path) {
    return failureAt(WalkFailure::Kind::HoldsForbiddenDirectory, std::move(path));
}

// State of one walk, handed by reference through the recursion: directories.path grows and shrinks
// with the depth, while directories.entered and the tree only grow.
struct Walk {
    SourceTree& tree;
    const WalkOptions& options;
    report::Diagnostics& diagnostics;
    EnteredDirectories directories{};
};

bool isForbidden(const Walk& walk, const platform::FileIdentity& identity) {
    if (!identity.known) return false;
    const WalkOptions& options = walk.options;
    return (options.forbiddenDirectory && identity == *options.forbiddenDirectory) ||
           (options.forbiddenTargetDirectory && identity == *options.forbiddenTargetDirectory);
}

// Whether the file at path is the forbidden file under another name.
bool isForbiddenFile(const Walk& walk, const platform::DirEntry& entry, const std::u16string& path) {
    const WalkOptions& options = walk.options;
    // The size in the listing is at hand, while pathTarget has to ask about each path, so files of
    // another size are ruled out first.
    if (!options.forbiddenFile || entry.size != options.forbiddenFileSize) return false;
    auto target = platform::pathTarget(path);
    return target && target.value().file.known && target.value().file == *options.forbiddenFile;
}

Result<Ok, WalkFailure> addFile(Walk& walk, vrk::NameHash dirHash, const platform::DirEntry& entry,
                                std::u16string path) {
    SourceTree& tree = walk.tree;
    // Offset and size stay 0 for now: where the data start depends on the number of entries, which
    // is known only after the walk.
    tree.table.push_back(vrk::encodeTableEntry(0, 0, dirHash, vrk::fileNameHash(entry.name)));
    tree.files.push_back(SourceFile{std::move(path), entry.size});
    tree.dataBytes += entry.size;
    // Checked as the walk goes, so that a tree whose links multiply fails as
    // soon as it is too large rather than after walking all of it.
    const std::uint64_t required = vrk::dataAreaStart(tree.table.size()) + tree.dataBytes;
    // The table already counts this file, so required covers its entry as well as its data. An
    // archive of exactly the limit passes.
    if (required > walk.options.archiveLimit) {
        WalkFailure failure = failureAt(WalkFailure::Kind::TooLarge, {});
        failure.tooLarge = {tree.table.size(), required, walk.options.archiveLimit};
        return failure;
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

// Whether --exclude's patterns leave the entry out; relativeDirectory is ""
// or begins with "/".
bool isExcluded(Walk& walk, const std::u16string& relativeDirectory, const platform::DirEntry& entry) {
    pattern::Selection* exclude = walk.options.exclude;
    if (!exclude || exclude->patterns.empty()) return false;
    // childPath puts a slash in front even at the root: "" and "maps" give "/maps", "/data" and
    // "maps" give "/data/maps". Dropping the first unit leaves the form the patterns are matched
    // against, "maps" or "data/maps".
    const std::u16string relative = childPath(relativeDirectory, entry.name).substr(1);
    return pattern::selects(*exclude, relative,
                            entry.kind == platform::EntryKind::Directory ? pattern::PathKind::Directory
                                                                        : pattern::PathKind::File);
}

char16_t foldedAscii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

bool startsWithFolded(std::u16string_view text, std::u16string_view start) {
    // The length has to be tested first, as std::equal reads start.size() units of text without a
    // bound of its own.
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](char16_t a, char16_t b) { return foldedAscii(a) == foldedAscii(b); });
}

// Whether path (relative, "/"-separated) is part or lies below it.
bool liesIn(std::u16string_view path, std::u16string_view part) {
    // The unit after the prefix must be a slash, or "data/maps2" would count as lying in
    // "data/maps". Equal lengths are tested before it, as there is no such unit then.
    return startsWithFolded(path, part) && (path.size() == part.size() || path[part.size()] == u'/');
}

// Whether the walk takes the entry when only some parts of the tree are
// walked: one in a part, or a directory on the way to one.
bool isInParts(const Walk& walk, const std::u16string& relativeDirectory,
               const platform::DirEntry& entry) {
    const std::vector<std::u16string>* parts = walk.options.parts;
    if (!parts) return true;
    const std::u16string relative = childPath(relativeDirectory, entry.name).substr(1);
    const bool directory = entry.kind == platform::EntryKind::Directory;
    return std::any_of(parts->begin(), parts->end(), [&](const std::u16string& part) {
        // With the part "data/maps", the file "data/maps/a.bin" lies in it, and the directory
        // "data" is taken because the part lies below it. "data/b.bin" fails both tests, and so
        // would a plain file named "data", which leads nowhere.
        return liesIn(relative, part) || (directory && liesIn(part, relative));
    });
}

// Appends the files at and below one directory. relativeDirectory is "" for the root, else it
// begins with a slash, so it joins the root without a separator and is hashed in the same form.
// The caller has already put this directory on directories.path.
Result<Ok, WalkFailure> walkDirectory(Walk& walk, const std::u16string& relativeDirectory) {
    const std::u16string directoryPath = walk.options.root + relativeDirectory;
    auto listing = platform::listDirectory(directoryPath);
    if (!listing) return cannotRead(directoryPath, listing.error());

    const vrk::NameHash dirHash = vrk::directoryHash(relativeDirectory);
    for (const platform::DirEntry& entry : listing.value()) {
        // These name the directory itself and its parent; following the second would lead out of
        // the tree.
        if (entry.name == u"." || entry.name == u"..") continue;
        if (walk.options.leaveOutEditorLeftovers && entry.kind != platform::EntryKind::Directory &&
            isEditorLeftover(entry.name))
            continue;
        // The filters come before anything that can fail, so an entry left out cannot stop the
        // walk by being unreadable or forbidden. Parts go before the exclude patterns, so that a
        // pattern is not marked as matched by an entry outside the parts.
        if (!isInParts(walk, relativeDirectory, entry)) continue;
        if (isExcluded(walk, relativeDirectory, entry)) continue;
        std::u16string entryPath = childPath(directoryPath, entry.name);
        switch (entry.kind) {
            case platform::EntryKind::Directory: {
                const platform::FileIdentity identity = directoryIdentity(entry, entryPath);
                // Asked before mayEnter, so that a cycle is only noted and does not use up one of
                // the allowed re-entries.
                if (isOnWalkPath(walk.directories, identity)) {
                    report::note(walk.diagnostics,
                                 displayText(entryPath) +
                                     ": links back to a directory above it; not entered again");
                    continue;
                }
                if (isForbidden(walk, identity)) return holdsForbidden(entryPath);
                if (!mayEnter(walk.directories, identity))
                    return failureAt(WalkFailure::Kind::TooManyReentries, std::move(entryPath));
                // The path must hold just the directories above the one being listed. It is popped
                // as soon as the recursion returns, whatever the result, so that a later link to
                // this directory from beside it counts as a re-entry and not as a cycle.
                walk.directories.path.push_back(identity);
                auto walked = walkDirectory(walk, childPath(relativeDirectory, entry.name));
                walk.directories.path.pop_back();
                if (!walked) return walked;
                break;
            }
            case platform::EntryKind::Other:
                report::note(walk.diagnostics,
                             displayText(entryPath) +
                                 ": neither a regular file nor a directory; skipped");
                break;
            case platform::EntryKind::LinkToNothing:
                if (!walk.options.skipLinksToNothing)
                    return cannotRead(std::move(entryPath), entry.statusError);
                report::note(walk.diagnostics, displayText(entryPath) + ": a link to nothing (" +
                                                   platform::describe(entry.statusError) +
                                                   "); skipped");
                break;
            case platform::EntryKind::File:
                // Without its status a file has no size to go by, so this precedes both the
                // comparison with the forbidden size and addFile.
                if (entry.statusError.code != 0)
                    return cannotRead(std::move(entryPath), entry.statusError);
                if (isForbiddenFile(walk, entry, entryPath))
                    return failureAt(WalkFailure::Kind::HoldsForbiddenFile, std::move(entryPath));
                if (auto added = addFile(walk, dirHash, entry, std::move(entryPath)); !added)
                    return added;
                break;
        }
    }
    return Ok{};
}

// Both hashes in one number, the directory's in the upper 32 bits: 1 and 2 give 0x100000002. The
// widening comes before the shift, which would otherwise push the directory's bits out.
std::uint64_t pairOf(const vrk::TableEntry& entry) {
    const vrk::EntryFields fields = vrk::decodeTableEntry(entry);
    return std::uint64_t{fields.dirHash} << 32 | fields.nameHash;
}

struct SharedPairs {
    // The first file in walk order whose pair an earlier one has, and the
    // first that has it.
    std::optional<std::pair<std::size_t, std::size_t>> first;
    std::uint64_t count = 0;  // files whose pair an earlier one has
};

// Files of the same pair of hashes. Sorts positions rather than copies of
// the pairs, so that a tree of a million files needs 4 MB more, not 16.
SharedPairs sharedPairs(const SourceTree& tree) {
    std::vector<std::uint32_t> order(tree.table.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // std::sort does not keep equal elements in order, so ties are broken by position: within a
    // group of equal pairs, the first two positions are then the first two in walk order.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::uint64_t pairA = pairOf(tree.table[a]), pairB = pairOf(tree.table[b]);
        return pairA != pairB ? pairA < pairB : a < b;
    });
    SharedPairs shared;
    for (std::size_t start = 0, end = 0; start < order.size(); start = end) {
        const std::uint64_t pair = pairOf(tree.table[order[start]]);
        // Leaves end at the first position with another pair, where the next group starts. A group
        // of three files adds 2 to the count.
        for (end = start + 1; end < order.size() && pairOf(tree.table[order[end]]) == pair;) ++end;
        if (end - start == 1) continue;
        shared.count += end - start - 1;
        // Groups come in order of their hashes, not of the walk, so the one whose second file came
        // earliest is kept: of positions 0 and 9 against 4 and 5, the latter win.
        if (!shared.first || order[start + 1] < shared.first->second)
            shared.first = {order[start], order[start + 1]};
    }
    return shared;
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
    Walk walk{tree, options, diagnostics};
    // With the root on the path, a link from below back to it is seen as a cycle.
    walk.directories.path.push_back(root.value());
    if (isForbidden(walk, root.value())) return holdsForbidden(options.root);
    // Nothing was entered before, so this cannot return false and the result needs no check.
    mayEnter(walk.directories, root.value());
    auto walked = walkDirectory(walk, u"");
    // Only a failure to list the root itself carries exactly options.root as its path, and it
    // comes before any file is added. A directory below that vanishes during the walk still fails
    // it.
    if (!walked) {
        // A root that is a file rather than a directory also means there is
        // nothing to pack.
        if (!options.rootRequired && walked.error().kind == WalkFailure::Kind::CannotRead &&
            walked.error().path == options.root && platform::isNotFound(walked.error().error))
            return Ok{};
        return walked;
    }
    if (const SharedPairs shared = sharedPairs(tree); shared.first) {
        const auto [earlier, later] = *shared.first;
        const vrk::EntryFields fields = vrk::decodeTableEntry(tree.table[earlier]);
        WalkFailure failure = failureAt(WalkFailure::Kind::SameHashes, tree.files[earlier].path);
        failure.laterPath = tree.files[later].path;
        // The count includes the later of the two files named here, so it is taken off: three
        // files with one pair give a count of 2 and one more to report.
        failure.morePairs = shared.count - 1;
        failure.dirHash = fields.dirHash;
        failure.nameHash = fields.nameHash;
        return failure;
    }
    return Ok{};
}

// at must have come from the start through advance, one entry at a time, as at.file is the number
// of file entries passed. With fromFile false, true, false, true, entry 3 belongs to file 1. A
// file's size is taken from files, because a walked table holds 0 until sizes are assigned.
EntryData entryData(const SourceTree& tree, const EntryCursor& at) {
    if (tree.fromFile.empty() || tree.fromFile[at.entry]) {
        const SourceFile& file = tree.files[at.file];
        return {&file, file.size, 0};
    }
    return {nullptr, vrk::decodeTableEntry(tree.table[at.entry]).size, tree.keptOffsets[at.entry]};
}

void advance(const SourceTree& tree, EntryCursor& at) {
    if (tree.fromFile.empty() || tree.fromFile[at.entry]) ++at.file;
    ++at.entry;
}

std::u16string_view pathBelowRoot(const SourceFile& file, std::u16string_view root) {
    // Needs the same root the walk was given: with "game", "game/data/a.bin" loses five units, the
    // root and its slash, and gives "data/a.bin". The view points into file.path and lasts no
    // longer than that string.
    return std::u16string_view(file.path).substr(root.size() + 1);
}

std::string describeTooLarge(const vrk::LayoutTooLarge& tooLarge) {
    return std::to_string(tooLarge.entryCount) + " files need an archive of " +
           std::to_string(tooLarge.requiredBytes) + " bytes, more than the format's " +
           std::to_string(tooLarge.limitBytes);
}

std::string describeWalkFailure(const WalkFailure& failure) {
    // There is no default, so a compiler that checks switches over enums can point out a new kind
    // that has no wording yet.
    switch (failure.kind) {
        case WalkFailure::Kind::TooLarge:
            return describeTooLarge(failure.tooLarge);
        case WalkFailure::Kind::TooManyReentries:
            return displayText(failure.path) + ": more than " + std::to_string(kMaxReentries) +
                   " directories entered again through other links; links multiply this tree";
        case WalkFailure::Kind::SameHashes:
            return displayText(failure.path) + " and " + displayText(failure.laterPath) +
                   " have the same hashes (directory " + vrk::hexNameText(failure.dirHash) +
                   ", name " + vrk::hexNameText(failure.nameHash) +
                   "): the archive could give back only one of them" +
                   (failure.morePairs == 0
                        ? std::string()
                        : " (and " + std::to_string(failure.morePairs) + " more " +
                              (failure.morePairs == 1 ? "pair" : "pairs") + " like them)");
        case WalkFailure::Kind::CannotRead:
        case WalkFailure::Kind::HoldsForbiddenDirectory:
        case WalkFailure::Kind::HoldsForbiddenFile:
            break;
    }
    return displayText(failure.path) + ": can't read: " + platform::describe(failure.error);
}

}  // namespace pack
