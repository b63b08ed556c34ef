#include "vrk/tree_parts.h"

#include <algorithm>

#include "pack/entered_directories.h"
#include "platform/platform.h"
#include "vrk/paths.h"

namespace vrkcli {

namespace {

using platform::displayText;
using platform::FileIdentity;

// How far the search for a path's place climbs through the directories
// above the working directory.
constexpr int kMostLevelsUp = 256;

FileIdentity identityOf(std::u16string_view path) {
    auto identity = platform::identifyDirectory(path);
    return identity ? identity.value() : FileIdentity{};
}

std::u16string joined(const std::vector<std::u16string>& namesFromTheEnd) {
    std::u16string path;
    for (auto name = namesFromTheEnd.rbegin(); name != namesFromTheEnd.rend(); ++name)
        path.append(path.empty() ? u"" : u"/").append(*name);
    return path;
}

// The name under which directory (of identity `identity`) is listed in
// parent; nothing when no entry there leads to it.
std::optional<std::u16string> nameIn(const std::u16string& parent, const FileIdentity& identity) {
    auto listing = platform::listDirectory(parent);
    if (!listing) return std::nullopt;
    for (const platform::DirEntry& entry : listing.value()) {
        if (entry.kind != platform::EntryKind::Directory || entry.name == u"." || entry.name == u"..")
            continue;
        if (pack::directoryIdentity(entry, parent + u"/" + entry.name) == identity) return entry.name;
    }
    return std::nullopt;
}

// Where path lies below the directory of identity root, "/"-separated (""
// for root itself); nothing when it does not lie there. The path's own
// components are climbed first, so that a part reached through a link in
// the tree keeps the link's name; past them (".", ".."), the directories
// above are climbed as they are on disk, their names found by listing.
std::optional<std::u16string> placeBelow(std::u16string_view path, const FileIdentity& root) {
    std::vector<std::u16string> names;  // from the end of path
    std::u16string current = withoutTrailingSeparators(path);
    for (;;) {
        if (identityOf(current) == root) return joined(names);
        std::u16string name = fileNameOf(current), parent = directoryOf(current);
        if (parent == current || name.empty() || name == u"." || name == u"..") break;
        names.push_back(std::move(name));
        current = std::move(parent);
    }
    for (int level = 0; level < kMostLevelsUp; ++level) {
        const FileIdentity here = identityOf(current);
        std::u16string parent = current + u"/..";
        const FileIdentity above = identityOf(parent);
        if (!here.known || !above.known || above == here) return std::nullopt;  // the top
        auto name = nameIn(parent, here);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
        if (above == root) return joined(names);
        current = std::move(parent);
    }
    return std::nullopt;
}

bool isRelative(std::u16string_view path) {
    if (path.empty() || platform::kComponentSeparators.find(path[0]) != std::u16string_view::npos)
        return false;
    const bool drive = path.size() >= 2 && path[1] == u':' &&
                       ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    return !drive;
}

bool exists(std::u16string_view path) {
    auto found = platform::pathExists(path);
    return found && found.value();
}

void reportCannotRead(std::u16string_view path, report::Diagnostics& diagnostics) {
    auto identity = platform::identifyDirectory(path);
    report::fail(diagnostics, displayText(path) + ": can't read: " +
                                  (identity ? std::string("not found")
                                            : platform::describe(identity.error())) +
                                  "; nothing written");
}

}  // namespace

std::optional<TreeParts> chooseTreeParts(const std::u16string& archive,
                                         const std::vector<std::u16string>& paths,
                                         const std::u16string& directory,
                                         report::Diagnostics& diagnostics) {
    TreeParts tree;
    const bool rootGiven = !directory.empty();
    tree.root = rootGiven ? withoutTrailingSeparators(directory) : fileNameOf(archive) + u".out";
    if (paths.empty()) return tree;
    const FileIdentity root = identityOf(tree.root);
    // The form "vrk update ARCHIVE DIR" with a tree of another name.
    if (!rootGiven && paths.size() == 1 && platform::isDirectory(paths[0]) &&
        !(root.known && placeBelow(paths[0], root))) {
        tree.root = withoutTrailingSeparators(paths[0]);
        return tree;
    }
    bool whole = false;
    for (const std::u16string& path : paths) {
        const bool here = exists(path);
        std::optional<std::u16string> place;
        if (root.known && here) place = placeBelow(path, root);
        if (root.known && !place && isRelative(path) && exists(tree.root + u"/" + path))
            place = placeBelow(tree.root + u"/" + path, root);
        if (place) {
            whole = whole || place->empty();
            tree.parts.push_back(std::move(*place));
            continue;
        }
        if (!here) {
            reportCannotRead(path, diagnostics);
        } else if (!root.known) {
            reportCannotRead(tree.root, diagnostics);
        } else {
            report::fail(diagnostics, displayText(path) + " lies outside " + displayText(tree.root) +
                                          ", the tree being put back (-C DIR names another); "
                                          "nothing written");
        }
        return std::nullopt;
    }
    if (whole) tree.parts.clear();
    return tree;
}

}  // namespace vrkcli
