// Extracting entries into an output tree: each entry's data go to its
// readable path, or to its hex names when the file system refuses that,
// copied in bounded chunks. Every failure is reported and the run goes on,
// but for an output root that cannot be made: that is reported once, and
// nothing can be extracted.
//
// The calling thread plans the entries in table order, a few chunks ahead
// of the threads: the names, the messages that need no file, and the
// directories, which it makes. Threads create and write the chunks' files
// side by side, and the calling thread takes the entries in table order
// again to say what became of each. Whatever the number of threads, the
// same files are written and the same messages said in the same order.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/archive_window.h"
#include "unpack/entry_file.h"
#include "unpack/entry_target.h"
#include "unpack/hex_copies.h"
#include "unpack/name_list.h"
#include "unpack/output_tree.h"

namespace unpack {

inline constexpr std::size_t kCopyBufferBytes = 1 << 20;

struct ExtractionRun {
    const ArchiveInput& archive;
    const NameTable& names;
    report::Diagnostics& diagnostics;
    bool flat = false;
    unsigned jobs = 1;  // threads writing files; 1: all on the calling thread
    OutputTree tree{};
    // Copies of an entry written under its readable path that an earlier
    // run left under hex names are removed when they hold its data (nested
    // form only: flat names are not checked to pack back).
    bool removeHexCopies = false;
    std::set<std::u16string> hexDirectoriesEmptied{};  // perhaps: removed at the end if so
    std::set<NameHash> warnedNames{};
    ArchiveWindow window{std::vector<std::byte>(kCopyBufferBytes)};
};

// What became of an entry.
struct EntryOutcome {
    enum class Kind {
        Written,
        Kept,        // something stood at its path and was left (ExistingFiles::Keep)
        Unchanged,   // its path held exactly its data and was left (ExistingFiles::Compare)
        Different,   // its path held something else and was left (ExistingFiles::Compare)
        Superseded,  // a later entry has its pair of hashes and is written instead
        Failed,      // reported
    };
    Kind kind = Kind::Failed;
    std::u16string path;  // Written, Kept, Unchanged, Different: where, below the root
};

// Whether to extract an entry; asked on the calling thread in table order.
using EntryChoice = std::function<bool(std::uint32_t index, const vrk::EntryFields& entry)>;
// Told on the calling thread in table order, once the entry's messages are
// out.
using EntryDone = std::function<void(std::uint32_t index, const vrk::EntryFields& entry,
                                     const EntryOutcome& outcome)>;

struct ExtractionEnd {
    bool rootFailed = false;  // reported; no entry was tried
    // The table could not be read on: the entries before were extracted,
    // and the caller reports it.
    std::optional<ArchiveFailure> tableFailure;
};

// Extracts the entries choose picks into the run's tree, in table order.
ExtractionEnd extractEntries(ExtractionRun& run, const EntryChoice& choose, const EntryDone& done);
void finishExtraction(ExtractionRun& run);

// "data at offset 5, 9 bytes, run past the end of game.vrk (12 bytes)", of
// an entry whose data the archive does not hold.
std::string dataPastEndText(const ArchiveInput& archive, const vrk::EntryFields& entry);

// "entry 3 (out/data/x.bin)"
std::string entryLabel(std::uint32_t index, std::u16string_view path);

}  // namespace unpack
