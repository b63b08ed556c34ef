// Writing one entry's data as a new file in a directory of the output tree
// that is already entered: the part of an extraction that threads do side
// by side, each through a window of its own onto the archive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "unpack/archive_input.h"
#include "unpack/archive_window.h"
#include "unpack/output_tree.h"

namespace unpack {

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

// What became of an entry's file.
struct EntryFile {
    enum class Kind {
        Written,
        Kept,        // something stood at its name and was left (ExistingFiles::Keep)
        Unchanged,   // its name held exactly its data and was left (ExistingFiles::Compare)
        Different,   // its name held something else and was left (ExistingFiles::Compare)
        NotCreated,  // failure says why
        NotWritten,  // created, but removed again: problem says why
    };
    Kind kind = Kind::NotCreated;
    OutputFailure failure;
    std::string problem;
};

// Creates name in directory, copies the entry's data into it and closes it;
// a file that was not written whole is removed. With ExistingFiles::Compare,
// what stands at name is compared with the entry first and left as it is.
EntryFile writeEntryFile(const ArchiveInput& archive, ArchiveWindow& window,
                         const vrk::EntryFields& entry, const platform::Directory& directory,
                         std::u16string_view name, ExistingFiles existing);

}  // namespace unpack
