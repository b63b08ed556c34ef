// Walking a source tree: every file below its root becomes one table entry
// with the hashes of its relative directory and name, and one source file
// whose contents are copied into the archive when it is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "pack/entered_directories.h"
#include "pattern/selection.h"
#include "platform/platform.h"
#include "report/diagnostics.h"

namespace pack {

using vrk::Ok;
using vrk::Result;

struct SourceFile {
    std::u16string path;  // empty for data kept from an archive being edited
    std::uint64_t size = 0;  // as measured during the walk
};

// A walked tree: table[i] and files[i] describe the same file, in walk
// order. An edited archive (see edit/) keeps most entries' data where they
// lie in the archive being edited, and holds only a few words for each, so
// that a table of millions of entries fits: keptOffsets[i] is where entry
// i's data lie there and its table entry holds their size, unless
// fromFile[i], when its data are those of the next of files.
struct SourceTree {
    std::vector<vrk::TableEntry> table;
    std::vector<SourceFile> files;
    std::uint64_t dataBytes = 0;  // the sum of all sizes
    std::vector<std::uint32_t> keptOffsets;  // both empty for a walked tree
    std::vector<bool> fromFile;
};

// Where one entry's data come from: a file, or (file null) the archive
// being edited, at keptOffset.
struct EntryData {
    const SourceFile* file = nullptr;
    std::uint64_t size = 0;
    std::uint64_t keptOffset = 0;
};
// A place in the table, entry after entry, and the file of the next entry
// that has one.
struct EntryCursor {
    std::size_t entry = 0;
    std::size_t file = 0;
};
EntryData entryData(const SourceTree& tree, const EntryCursor& at);
void advance(const SourceTree& tree, EntryCursor& at);

struct WalkOptions {
    std::u16string root;
    // Where the walk stops: an archive of the files so far would be larger.
    std::uint64_t archiveLimit = vrk::kMaxArchiveBytes;
    // A directory the tree must not contain, such as the one the archive is
    // written to.
    std::optional<platform::FileIdentity> forbiddenDirectory;
    // Another: the one a link at the archive's path leads into.
    std::optional<platform::FileIdentity> forbiddenTargetDirectory;
    // A file the tree must not hold under any name (the archive itself,
    // which a hard link or a link may reach), and its size: only files of
    // that size are looked at closer.
    std::optional<platform::FileIdentity> forbiddenFile;
    std::uint64_t forbiddenFileSize = 0;
    // Whether a root that is missing or not a directory fails the walk;
    // otherwise it means there is nothing to pack.
    bool rootRequired = false;
    // Whether a link whose target does not exist is skipped with a warning,
    // as it holds no data; otherwise it is a file that cannot be read.
    bool skipLinksToNothing = false;
    // Paths below the root that are left out, as if they were not there: a
    // directory it selects is not entered. Patterns that matched are marked.
    pattern::Selection* exclude = nullptr;
    // When set, only these paths below the root are walked ("/"-separated,
    // "mods/level3.txt", "data/maps"; ASCII case ignored, as hashing does):
    // the files at or below one of them, and the directories on the way.
    const std::vector<std::u16string>* parts = nullptr;
    // Whether files that look like editors' leftovers (see
    // isEditorLeftover) are left out, as if they were not there.
    bool leaveOutEditorLeftovers = false;
};

struct WalkFailure {
    enum class Kind {
        CannotRead,
        TooLarge,
        TooManyReentries,
        SameHashes,
        HoldsForbiddenDirectory,
        HoldsForbiddenFile,
    };
    Kind kind = Kind::CannotRead;
    // CannotRead, HoldsForbidden...; TooManyReentries: the directory
    // entered once too often; SameHashes: the earlier of the two files.
    std::u16string path;
    std::u16string laterPath;         // SameHashes
    std::uint64_t morePairs = 0;      // SameHashes: other files that share a pair
    vrk::NameHash dirHash = 0;        // SameHashes
    vrk::NameHash nameHash = 0;       // SameHashes
    platform::SysError error;         // CannotRead
    vrk::LayoutTooLarge tooLarge;     // TooLarge
};

// Walks the whole tree, depth first and pre-order in the listing order,
// appending every file. Links are followed. A directory already on the walk
// path is not entered again (a cycle of links) and entries that are neither
// files nor directories are skipped, each with a warning; a directory
// reached again through another link is walked again under its new path,
// up to kMaxReentries times in all. A missing root leaves the tree empty.
// The walk stops as soon as the files so far need a larger archive than
// the limit. Two files with the same pair of hashes fail the walk: an
// archive could give back only one of them; the failure names the first
// two and counts the other files that share a pair with an earlier one.
Result<Ok, WalkFailure> walkSourceTree(SourceTree& tree, const WalkOptions& options,
                                       report::Diagnostics& diagnostics);

// A file's path below the root the walk started from, "/"-separated:
// "data/maps/level1.bin" (every path is the root, "/", and this).
std::u16string_view pathBelowRoot(const SourceFile& file, std::u16string_view root);

// "N files need an archive of B bytes, more than the format's L"
std::string describeTooLarge(const vrk::LayoutTooLarge& tooLarge);
// One line for the failure; HoldsForbidden... are for the caller to word,
// as it knows what the directory or file is.
std::string describeWalkFailure(const WalkFailure& failure);

}  // namespace pack
