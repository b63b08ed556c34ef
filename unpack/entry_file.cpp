/*
 * Writes one archive entry's bytes to a new file in a directory the caller has opened, and returns
 * the outcome as a value. In Compare mode writeEntryFile first asks examineExisting whether
 * anything is left to write; then it creates the file, has copyEntryData fill it and finishes it.
 * Both the comparison and the copy read through the caller's window and change it, so two threads
 * must not share one.
 */
#include "unpack/entry_file.h"

#include "unpack/existing_file.h"

namespace unpack {

std::optional<EntryCopyFailure> copyEntryData(const ArchiveInput& archive, ArchiveWindow& window,
                                              const vrk::EntryFields& entry,
                                              platform::File output) {
    const std::string name = platform::displayText(archive.path);
    const auto endedEarly = [&] {
        return EntryCopyFailure{name + " ended early while reading its data", std::nullopt};
    };
    const auto writeFailed = [](platform::SysError error) {
        return EntryCopyFailure{"write failed: " + platform::describe(error), error};
    };
    // The bound is inclusive: with a buffer of 131072 bytes, an entry of 131072 goes through the
    // window and one of 131073 through copyRange.
    if (entry.size <= window.buffer.size()) {
        auto bytes = windowBytes(window, archive.file, entry.offset, entry.size);
        if (!bytes)
            return EntryCopyFailure{"reading its data from " + name +
                                        " failed: " + platform::describe(bytes.error()),
                                    std::nullopt};
        // A short read arrives as a success with fewer bytes, so the size is checked too, before
        // anything is written.
        if (bytes.value().size() != entry.size) return endedEarly();
        if (auto written = platform::writeAll(output, bytes.value()); !written)
            return writeFailed(written.error());
        return std::nullopt;
    }
    auto copied =
        platform::copyRange(archive.file, entry.offset, entry.size, output, window.buffer);
    // This must stay ahead of the returns below, since a failed copy may have overwritten the
    // buffer as well.
    window.filled = 0;  // the copy may have used the buffer
    // Only a failure on the output side carries its SysError along; a failed archive read gives
    // just the text.
    if (!copied && copied.error().writing) return writeFailed(copied.error().error);
    if (!copied)
        return EntryCopyFailure{"reading its data from " + name +
                                    " failed: " + platform::describe(copied.error().error),
                                std::nullopt};
    if (copied.value() != entry.size) return endedEarly();
    return std::nullopt;
}

EntryFile writeEntryFile(const ArchiveInput& archive, ArchiveWindow& window,
                         const vrk::EntryFields& entry, const platform::Directory& directory,
                         std::u16string_view name, ExistingFiles existing) {
    using Kind = EntryFile::Kind;
    if (existing == ExistingFiles::Compare) {
        ExistingFile found = examineExisting(archive, window, entry, directory, name);
        switch (found.kind) {
            case ExistingFile::Kind::Missing: break;
            case ExistingFile::Kind::Same: return {Kind::Unchanged, {}, {}};
            case ExistingFile::Kind::Different: return {Kind::Different, {}, {}};
            // No file was created at this point; NotWritten is the kind whose problem text the
            // caller reports.
            case ExistingFile::Kind::Failed: return {Kind::NotWritten, {}, std::move(found.problem)};
        }
    }
    auto output = createFileInDirectory(directory, name, existing);
    if (!output)
        return {output.error().fileKept ? Kind::Kept : Kind::NotCreated, output.error(), {}};
    const auto copyFailure = copyEntryData(archive, window, entry, output.value().file);
    // From here an empty problem means success; every failure text from copyEntryData has words in
    // it, so the two can't be confused.
    std::string problem = copyFailure ? copyFailure->text : std::string();
    // A file that failed is removed: none may look complete but not be.
    auto closed = finishFileInDirectory(directory, output.value(), problem.empty());
    // A failed close counts as a failed write, but an earlier copy failure keeps its own message.
    if (problem.empty() && !closed) problem = "write failed: " + platform::describe(closed.error());
    if (problem.empty()) return {Kind::Written, {}, {}};
    return {Kind::NotWritten, {}, std::move(problem)};
}

}  // namespace unpack
