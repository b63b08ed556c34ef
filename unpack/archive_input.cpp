/*
 * Opens an archive, checks its entry count against the file's size and then hands out the entry
 * table in blocks. openArchive yields an ArchiveInput that the caller later passes to
 * closeArchive; in between, readTableBlock fetches raw entries and a TableCursor decodes them one
 * at a time. Errors travel as ArchiveFailure values, holding either a system error or a header
 * problem, until describeFailure turns them into text.
 */
#include "unpack/archive_input.h"

#include <array>

namespace unpack {

namespace {

using FailureKind = ArchiveFailure::Kind;
using Problem = vrk::ArchiveHeaderProblem;

ArchiveFailure failure(FailureKind kind, platform::SysError error) { return {kind, error, {}}; }

// Does not close the file on failure; openArchive does that with its own copy of the handle.
Result<ArchiveInput, ArchiveFailure> readHeader(ArchiveInput archive) {
    auto size = platform::regularFileSize(archive.file);
    if (!size) return failure(FailureKind::CannotOpen, size.error());
    archive.fileBytes = size.value();

    std::array<std::uint8_t, vrk::kCountBytes> head{};
    auto got = platform::readAt(archive.file, 0, std::as_writable_bytes(std::span(head)));
    if (!got) return failure(FailureKind::ReadFailed, got.error());
    // Only the bytes really read are passed on, so a file shorter than the count is judged by its
    // true length.
    auto count = vrk::readEntryCount(std::span(head).first(got.value()), archive.fileBytes);
    if (!count) return ArchiveFailure{FailureKind::Damaged, {}, count.error()};
    archive.entryCount = count.value();
    return archive;
}

}  // namespace

Result<ArchiveInput, ArchiveFailure> openArchive(std::u16string_view path) {
    auto file = platform::openForRead(path);
    if (!file) return failure(FailureKind::CannotOpen, file.error());
    ArchiveInput archive;
    archive.path = path;
    archive.file = file.value();
    auto result = readHeader(std::move(archive));
    // The archive was moved away, but file still holds the handle. On success it stays open and
    // belongs to the caller.
    if (!result) platform::closeFile(file.value());
    return result;
}

void closeArchive(ArchiveInput& archive) {
    // The check lets a default ArchiveInput, which never opened anything, be passed here.
    if (archive.file.isOpen()) platform::closeFile(archive.file);
}

Result<Ok, ArchiveFailure> readTableBlock(const ArchiveInput& archive, std::uint32_t first,
                                          std::span<vrk::TableEntry> table) {
    auto bytes = std::as_writable_bytes(table);
    // The data area of an archive with first entries would begin where their table ends, which is
    // also where entry number first lies.
    auto read = platform::readAt(archive.file, vrk::dataAreaStart(first), bytes);
    if (!read) return failure(FailureKind::ReadFailed, read.error());
    // The count was checked at opening, so a short read means the length has changed. The problem
    // reports where the bytes ended this time, not the stored fileBytes.
    if (read.value() != bytes.size())  // the file shrank since it was measured
        return ArchiveFailure{FailureKind::Damaged,
                              {},
                              {Problem::Kind::TableRunsPastEnd,
                               vrk::dataAreaStart(first) + read.value(), archive.entryCount,
                               vrk::dataAreaStart(archive.entryCount)}};
    return Ok{};
}

// Reads nothing yet. The cursor keeps a pointer to the archive, which must therefore stay in place
// and open while the cursor is in use.
TableCursor cursorAtStart(const ArchiveInput& archive) {
    TableCursor cursor;
    cursor.archive = &archive;
    cursor.block.resize(std::min<std::size_t>(archive.entryCount, kTableBlockEntries));
    return cursor;
}

bool advanceCursor(TableCursor& cursor) {
    // A failure is final: later calls return false without another read.
    if (cursor.failure) return false;
    // True on the first call too, when both are 0, so the first block is loaded here as well.
    if (cursor.next == cursor.blockFilled) {
        const std::uint32_t first =
            cursor.blockFirst + static_cast<std::uint32_t>(cursor.blockFilled);
        if (first >= cursor.archive->entryCount) return false;
        // With 100000 entries the blocks hold 65536 and then 34464.
        const std::size_t count =
            std::min<std::size_t>(cursor.archive->entryCount - first, cursor.block.size());
        auto read = readTableBlock(*cursor.archive, first, std::span(cursor.block).first(count));
        if (!read) {
            cursor.failure = read.error();
            return false;
        }
        // Updated only after a successful read, so a failure leaves index and entry at the last
        // good entry.
        cursor.blockFirst = first;
        cursor.blockFilled = count;
        cursor.next = 0;
    }
    cursor.index = cursor.blockFirst + static_cast<std::uint32_t>(cursor.next);
    cursor.entry = vrk::decodeTableEntry(cursor.block[cursor.next]);
    ++cursor.next;
    return true;
}

bool isNotAnArchive(const ArchiveFailure& failure) {
    return failure.kind == FailureKind::Damaged &&
           failure.problem.kind == Problem::Kind::TableRunsPastEnd &&
           failure.problem.entryCount > failure.problem.fileBytes;
}

std::string describeFailure(std::u16string_view path, const ArchiveFailure& failure) {
    const std::string name = platform::displayText(path);
    // Comes first because this case is also Damaged and would otherwise be described as a table
    // running past the end.
    if (isNotAnArchive(failure))
        return name + ": not a vrk archive: its first 4 bytes read as a count of " +
               std::to_string(failure.problem.entryCount) + " entries, more than its " +
               std::to_string(failure.problem.fileBytes) + " bytes could hold";
    switch (failure.kind) {
        case FailureKind::CannotOpen: return name + ": " + platform::describe(failure.error);
        case FailureKind::ReadFailed: return name + ": read failed: " + platform::describe(failure.error);
        case FailureKind::Damaged: break;
    }
    const Problem& problem = failure.problem;
    switch (problem.kind) {
        case Problem::Kind::TooShortForCount:
            return name + ": damaged: " + std::to_string(problem.fileBytes) +
                   " bytes long, too short for the 4-byte entry count";
        case Problem::Kind::TableRunsPastEnd:
            return name + ": damaged: the table of " + std::to_string(problem.entryCount) +
                   " entries ends at byte " + std::to_string(problem.tableEndBytes) +
                   " but the file is " + std::to_string(problem.fileBytes) + " bytes long";
        case Problem::Kind::TableBeyondFormat: break;
    }
    return name + ": damaged: the table of " + std::to_string(problem.entryCount) +
           " entries would end at byte " + std::to_string(problem.tableEndBytes) +
           ", past the " + std::to_string(vrk::kMaxArchiveBytes) +
           " bytes the format can address";
}

}  // namespace unpack
