// Extracting entries into an output tree: each entry's data go to its
// readable path, or to its hex names when the file system refuses that,
// copied in bounded chunks. Every failure is reported and the run goes on,
// but for an output root that cannot be made: that is reported once, and
// nothing can be extracted.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/archive_window.h"
#include "unpack/entry_target.h"
#include "unpack/name_list.h"
#include "unpack/output_tree.h"

namespace unpack {

inline constexpr std::size_t kCopyBufferBytes = 1 << 20;

struct ExtractionRun {
    const ArchiveInput& archive;
    const NameTable& names;
    report::Diagnostics& diagnostics;
    bool flat = false;
    OutputTree tree{};
    std::set<NameHash> warnedNames{};
    ArchiveWindow window{std::vector<std::byte>(kCopyBufferBytes)};
};

// What became of an entry.
struct EntryOutcome {
    enum class Kind {
        Written,
        Kept,              // something stood at its path and was left (ExistingFiles::Keep)
        Failed,            // reported
        OutputRootFailed,  // reported with the first entry; the run should end
    };
    Kind kind = Kind::Failed;
    std::u16string path;  // Written, Kept: where, below the root
};

// Writes the entry into the run's tree.
EntryOutcome extractEntry(ExtractionRun& run, std::uint32_t index, const vrk::EntryFields& entry);
void finishExtraction(ExtractionRun& run);

// Why an entry's data did not arrive whole: the words for a message, and
// the error of the output when writing was what failed.
struct EntryCopyFailure {
    std::string text;
    std::optional<platform::SysError> writeError;
};

// Copies an entry's data to the current position of output, through the
// window for small entries.
std::optional<EntryCopyFailure> copyEntryData(const ArchiveInput& archive, ArchiveWindow& window,
                                              const vrk::EntryFields& entry,
                                              platform::File output);

// "data at offset 5, 9 bytes, run past the end of game.vrk (12 bytes)", of
// an entry whose data the archive does not hold.
std::string dataPastEndText(const ArchiveInput& archive, const vrk::EntryFields& entry);

// "entry 3 (out/data/x.bin)"
std::string entryLabel(std::uint32_t index, std::u16string_view path);

}  // namespace unpack
