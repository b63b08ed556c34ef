/*
 * Plans an edit in memory and writes nothing: the outcome is a source tree in which each entry
 * either points back at its bytes in the archive or names a file to read. The table is read once
 * into a vector whose positions serve as table indexes, and both kinds of plan go through it in
 * that order. The tree's table, keptOffsets and fromFile are parallel, so an entry is added only
 * through addKept or addFile, which extend all three. The first failure ends a plan and no partial
 * edit is returned.
 */
#include "edit/archive_edit.h"

#include <algorithm>
#include <utility>

#include "edit/same_data.h"

namespace edit {

namespace {

// The directory hash is widened before the shift so that its bits are not lost: hashes 1 and 2
// give 0x100000002. Equal keys mean that both hashes are equal.
std::uint64_t pairOf(vrk::NameHash dirHash, vrk::NameHash nameHash) {
    return std::uint64_t{dirHash} << 32 | nameHash;
}

std::string pastEndText(const unpack::ArchiveInput& archive, std::size_t index) {
    return platform::displayText(archive.path) + ": the data of entry " + std::to_string(index) +
           " lie past its end; an archive that can't give back its entries is not edited";
}

bool liesPastEnd(const unpack::ArchiveInput& archive, const vrk::EntryFields& entry) {
    return !vrk::entryDataFits(entry, archive.fileBytes);
}

// Room for count entries, so that a large table is not doubled on the way.
void reserveEntries(pack::SourceTree& tree, std::size_t count) {
    tree.table.reserve(count);
    tree.keptOffsets.reserve(count);
    tree.fromFile.reserve(count);
}

// An entry whose data stay where they lie in the archive: a few words, no
// file of its own.
void addKept(pack::SourceTree& tree, const vrk::EntryFields& entry) {
    // The offset in the table stays 0 until the new archive is laid out; the place of the bytes in
    // the old one goes to keptOffsets.
    tree.table.push_back(vrk::encodeTableEntry(0, entry.size, entry.dirHash, entry.nameHash));
    tree.keptOffsets.push_back(entry.offset);
    tree.fromFile.push_back(false);
    tree.dataBytes += entry.size;
}

// The result is an index into tree.files, not into the table, as kept entries have no file. The 0
// in keptOffsets only keeps the columns aligned.
std::size_t addFile(pack::SourceTree& tree, const vrk::TableEntry& entry, const pack::SourceFile& file) {
    tree.table.push_back(entry);
    tree.keptOffsets.push_back(0);
    tree.fromFile.push_back(true);
    tree.files.push_back(file);
    tree.dataBytes += file.size;
    return tree.files.size() - 1;
}

// Whether the file, of the entry's size, holds exactly the entry's bytes.
Result<bool, std::string> holdsEntryData(const unpack::ArchiveInput& archive,
                                         const vrk::EntryFields& entry,
                                         const pack::SourceFile& file) {
    auto opened = platform::openRegularForRead(file.path);
    if (!opened)
        return platform::displayText(file.path) + ": can't read: " + platform::describe(opened.error());
    // planUpdate has already found the sizes equal, so entry.size bytes from the start of the file
    // are all of it. The result is held until the file is closed, so that a failed comparison
    // closes it too; the archive's handle stays open for the next entry.
    auto same = sameData({opened.value(), 0, file.path}, {archive.file, entry.offset, archive.path},
                         entry.size);
    platform::closeFile(opened.value());
    return same;
}

}  // namespace

Result<std::vector<vrk::EntryFields>, unpack::ArchiveFailure> readEntries(
    const unpack::ArchiveInput& archive) {
    std::vector<vrk::EntryFields> entries;
    entries.reserve(archive.entryCount);
    // The index is dropped because the position in the vector stands for it, which the plans and
    // their messages rely on.
    auto read = unpack::forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!read) return read.error();
    return entries;
}

// Unchanged entries don't count: an update whose files all match leaves nothing to write.
bool changesArchive(const ArchiveEdit& edit) {
    return !edit.replaced.empty() || !edit.added.empty() || edit.removed > 0;
}

Result<ArchiveEdit, std::string> planUpdate(const unpack::ArchiveInput& archive,
                                            const std::vector<vrk::EntryFields>& entries,
                                            const pack::SourceTree& files) {
    // The lambda may hold the archive by reference because it is used only during this call.
    return planUpdate(archive, entries, files,
                      [&archive](const vrk::EntryFields& entry, const pack::SourceFile& file) {
                          return holdsEntryData(archive, entry, file);
                      });
}

Result<ArchiveEdit, std::string> planUpdate(const unpack::ArchiveInput& archive,
                                            const std::vector<vrk::EntryFields>& entries,
                                            const pack::SourceTree& files,
                                            const HoldsEntryData& holds) {
    // The walk gives each pair to one file at most.
    std::vector<std::pair<std::uint64_t, std::size_t>> byPair;
    byPair.reserve(files.table.size());
    for (std::size_t i = 0; i < files.table.size(); ++i) {
        const vrk::EntryFields fields = vrk::decodeTableEntry(files.table[i]);
        // i serves for files.table and files.files alike, which holds for a walked tree, where
        // every entry has a file.
        byPair.emplace_back(pairOf(fields.dirHash, fields.nameHash), i);
    }
    std::sort(byPair.begin(), byPair.end());
    std::vector<bool> used(files.files.size());

    ArchiveEdit edit;
    reserveEntries(edit.tree, entries.size() + files.files.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const vrk::EntryFields& entry = entries[index];
        const std::uint64_t pair = pairOf(entry.dirHash, entry.nameHash);
        // Index 0 is the least of its pair, so the search stops at the pair itself or at the next
        // larger one. With pairs 5, 9 and 12, looking for 10 lands on 12, and the comparison below
        // tells that it is absent.
        const auto found = std::lower_bound(byPair.begin(), byPair.end(),
                                            std::pair<std::uint64_t, std::size_t>{pair, 0});
        const bool inTree = found != byPair.end() && found->first == pair;
        if (!inTree) {
            // Checked only for an entry that is to be kept. One whose data lie past the end can
            // still be replaced by a file.
            if (liesPastEnd(archive, entry)) return pastEndText(archive, index);
            addKept(edit.tree, entry);
            continue;
        }
        const std::size_t file = found->second;
        // Marked before the comparison, so that a file found unchanged is not added again below.
        // Where several entries share a pair, each finds this same file and is compared or
        // replaced on its own.
        used[file] = true;
        // The bounds and sizes come first because they cost no reading, and holds may be asked
        // only when both are right.
        if (!liesPastEnd(archive, entry) && files.files[file].size == entry.size) {
            auto same = holds(entry, files.files[file]);
            if (!same) return same.error();
            if (same.value()) {
                ++edit.unchanged;
                addKept(edit.tree, entry);
                continue;
            }
        }
        edit.replaced.push_back(addFile(edit.tree, files.table[file], files.files[file]));
    }
    // Files no entry asked for follow in the order of the walk, not in that of the sorted pairs.
    for (std::size_t file = 0; file < files.files.size(); ++file)
        if (!used[file]) edit.added.push_back(addFile(edit.tree, files.table[file], files.files[file]));
    return edit;
}

// removed needs a mark for each entry, as it is indexed without a check.
Result<ArchiveEdit, std::string> planRemoval(const unpack::ArchiveInput& archive,
                                             const std::vector<vrk::EntryFields>& entries,
                                             const std::vector<bool>& removed) {
    ArchiveEdit edit;
    // Only the entries that stay take room: five with two marked reserve three.
    reserveEntries(edit.tree, static_cast<std::size_t>(
                                  std::count(removed.begin(), removed.end(), false)));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Comes before the bounds check, so that an entry whose data lie past the end can be
        // removed.
        if (removed[index]) {
            ++edit.removed;
            continue;
        }
        if (liesPastEnd(archive, entries[index])) return pastEndText(archive, index);
        addKept(edit.tree, entries[index]);
    }
    return edit;
}

}  // namespace edit
