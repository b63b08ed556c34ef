/*
 * Works out where else below the output root an entry may stand, with hex in place of its
 * directory name, its file name or both, and clears copies out of those places. The paths come
 * from names alone, without touching the disk; settling then takes them one by one and deletes a
 * file only when it compares as the same as the entry's data in the archive. The results go back
 * to the caller, and a path with nothing to tell adds none.
 */
#include "unpack/hex_copies.h"

#include <algorithm>

#include "unpack/existing_file.h"
#include "unpack/output_tree.h"

namespace unpack {

std::vector<std::u16string> hexCopyPaths(const EntryTarget& target, const vrk::EntryFields& entry) {
    const std::u16string directoryHex = vrk::formatHexName(entry.dirHash);
    const std::u16string fileHex = vrk::formatHexName(entry.nameHash);
    std::vector<std::u16string> paths;
    for (const std::u16string_view directory : {std::u16string_view(target.directory.text),
                                                std::u16string_view(directoryHex)})
        for (const std::u16string_view file :
             {std::u16string_view(target.file.text), std::u16string_view(fileHex)}) {
            std::u16string path = composeEntryPath(directory, file, false);
            // When both names are readable, a/b and x.bin give a/b/x.bin, which is the target and
            // is dropped, then a/b/HEX, HEX/x.bin and HEX/HEX. A name that is already hex makes
            // some of these equal, so repeats are dropped too.
            if (path != target.path && std::find(paths.begin(), paths.end(), path) == paths.end())
                paths.push_back(std::move(path));
        }
    return paths;
}

std::vector<HexCopy> settleHexCopies(const ArchiveInput& archive, ArchiveWindow& window,
                                     const vrk::EntryFields& entry,
                                     const platform::Directory& root,
                                     const platform::Directory& targetDirectory,
                                     std::u16string_view targetPath,
                                     const std::vector<std::u16string>& paths) {
    std::vector<HexCopy> copies;
    for (const std::u16string& path : paths) {
        const std::u16string_view directoryPart = directoryPartOf(path);
        std::optional<platform::Directory> opened;
        // A copy lies either beside the file or in a hex directory right
        // below the root; a link there is not followed.
        if (directoryPart != directoryPartOf(targetPath)) {
            // A directory part of several levels that is not the target's own cannot be a hex
            // directory, which is a single component.
            if (directoryPart.find(u'/') != std::u16string_view::npos) continue;
            bool created = false;
            auto child = platform::openChildDirectory(root, directoryPart, false, created);
            if (!child) continue;
            opened = child.value();
        }
        // The target's directory is borrowed from the caller; only one opened in this round is
        // closed below.
        const platform::Directory& directory = opened ? *opened : targetDirectory;
        const ExistingFile found =
            examineExisting(archive, window, entry, directory, namePartOf(path));
        switch (found.kind) {
            case ExistingFile::Kind::Missing:
            case ExistingFile::Kind::Failed: break;  // the entry's own file said so
            case ExistingFile::Kind::Different:
                copies.push_back({HexCopy::Kind::Different, path, {}});
                break;
            case ExistingFile::Kind::Same:
                if (auto removed = platform::removeFileIn(directory, namePartOf(path)); !removed)
                    copies.push_back({HexCopy::Kind::RemoveFailed, path, removed.error()});
                else
                    copies.push_back({HexCopy::Kind::Removed, path, {}});
                break;
        }
        if (opened) platform::closeDirectory(*opened);
    }
    return copies;
}

}  // namespace unpack
