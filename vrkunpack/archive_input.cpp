/*
 * Opens the archive, measures it and loads its entry count and table into memory, turning a failed
 * step into an ArchiveFailure. openArchive obtains the file and hands it to readHeader, which
 * checks the count against the measured size before it allocates the table. describeFailure later
 * turns the failure into one line of text.
 */
#include "vrkunpack/archive_input.h"

#include <array>

namespace vrkunpack {

namespace {

using Kind = ArchiveFailure::Kind;

ArchiveFailure failure(Kind kind, platform::SysError error) { return {kind, error, {}}; }

Result<ArchiveInput, ArchiveFailure> readHeader(ArchiveInput archive) {
    auto size = platform::regularFileSize(archive.file);
    if (!size) return failure(Kind::CannotOpen, size.error());
    archive.fileBytes = size.value();

    std::array<std::uint8_t, vrk::kCountBytes> head{};
    auto got = platform::readAt(archive.file, 0, std::as_writable_bytes(std::span(head)));
    if (!got) return failure(Kind::ReadFailed, got.error());
    // Only the bytes actually read are passed on, so a file shorter than the count is judged by
    // its real length and not by the zeros that fill head.
    auto count = vrk::readEntryCount(std::span(head).first(got.value()), archive.fileBytes);
    if (!count) return ArchiveFailure{Kind::Damaged, {}, count.error()};

    // The count is now known to fit the file, so the table's size is bounded
    // by it too.
    archive.table.resize(count.value());
    auto tableBytes = std::as_writable_bytes(std::span(archive.table));
    auto read = platform::readAt(archive.file, vrk::kCountBytes, tableBytes);
    if (!read) return failure(Kind::ReadFailed, read.error());
    // The size reported is the count plus the table bytes that arrived, not the older fileBytes:
    // if 100 table bytes were read after the 4-byte count, it is 104.
    if (read.value() != tableBytes.size())  // the file shrank since it was measured
        return ArchiveFailure{Kind::Damaged, {},
                              {vrk::ArchiveHeaderProblem::Kind::TableRunsPastEnd,
                               vrk::kCountBytes + read.value(), count.value(),
                               vrk::dataAreaStart(count.value())}};
    return archive;
}

}  // namespace

Result<ArchiveInput, ArchiveFailure> openArchive(std::u16string_view path) {
    auto file = platform::openForRead(path);
    if (!file) return failure(Kind::CannotOpen, file.error());
    ArchiveInput archive;
    archive.file = file.value();
    auto result = readHeader(std::move(archive));
    // The archive has been moved away by now, so the handle is closed through file. On success it
    // stays open and belongs to the caller.
    if (!result) platform::closeFile(file.value());
    return result;
}

std::string describeFailure(const ArchiveFailure& failure) {
    const std::string name = platform::displayText(kArchiveName);
    // The first two kinds carry a system error and return at once; Damaged leaves the switch
    // because its text is built from problem.
    switch (failure.kind) {
        case Kind::CannotOpen: return name + ": " + platform::describe(failure.error);
        case Kind::ReadFailed: return name + ": read failed: " + platform::describe(failure.error);
        case Kind::Damaged: break;
    }
    const auto& problem = failure.problem;
    if (problem.kind == vrk::ArchiveHeaderProblem::Kind::TooShortForCount)
        return name + ": damaged: " + std::to_string(problem.fileBytes) +
               " bytes long, too short for the 4-byte entry count; nothing extracted";
    return name + ": damaged: the table of " + std::to_string(problem.entryCount) +
           " entries ends at byte " + std::to_string(problem.tableEndBytes) +
           " but the file is " + std::to_string(problem.fileBytes) +
           " bytes long; nothing extracted";
}

}  // namespace vrkunpack
