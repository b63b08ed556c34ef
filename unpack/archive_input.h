// Opening an archive and reading its count and entry table, refusing a file
// whose table cannot be there before anything is done with it. The table is
// read in blocks as it is used: memory does not grow with the count.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"

namespace unpack {

using vrk::Ok;
using vrk::Result;

struct ArchiveInput {
    std::u16string path;
    platform::File file;
    std::uint64_t fileBytes = 0;
    std::uint32_t entryCount = 0;
};

struct ArchiveFailure {
    enum class Kind { CannotOpen, ReadFailed, Damaged };
    Kind kind = Kind::CannotOpen;
    platform::SysError error;           // CannotOpen, ReadFailed
    vrk::ArchiveHeaderProblem problem;  // Damaged
};

Result<ArchiveInput, ArchiveFailure> openArchive(std::u16string_view path);
void closeArchive(ArchiveInput& archive);

// Whether the file is not an archive at all rather than a damaged one: its
// count claims more entries than the file has bytes, so not even a
// sixteenth of their table is there (a .deb, whose "!<ar" reads as
// 557605234 entries, or any text). An archive cut short keeps more of its
// table than that unless nearly all of it was lost.
bool isNotAnArchive(const ArchiveFailure& failure);

// One line saying what is wrong, naming the archive, without the program's
// prefix.
std::string describeFailure(std::u16string_view path, const ArchiveFailure& failure);

inline constexpr std::size_t kTableBlockEntries = 64 * 1024;

// Entries first .. first + table.size() - 1 of the table, into table.
Result<Ok, ArchiveFailure> readTableBlock(const ArchiveInput& archive, std::uint32_t first,
                                          std::span<vrk::TableEntry> table);

// The table read forward a block at a time, for a caller that takes its
// entries one by one, when it is ready for them.
struct TableCursor {
    const ArchiveInput* archive = nullptr;
    std::vector<vrk::TableEntry> block;
    std::uint32_t blockFirst = 0;  // the index of block[0]
    std::size_t blockFilled = 0;
    std::size_t next = 0;  // of block
    // Set by advanceCursor:
    std::uint32_t index = 0;
    vrk::EntryFields entry{};
    std::optional<ArchiveFailure> failure;  // a block could not be read
};

TableCursor cursorAtStart(const ArchiveInput& archive);
// Moves to the next entry, setting index and entry; false at the end of
// the table, or with failure set when a block could not be read.
bool advanceCursor(TableCursor& cursor);

// Calls visit(index, fields) for every entry in table order, a block of the
// table at a time, until visit returns false.
template <class Visit>
Result<Ok, ArchiveFailure> forEachEntry(const ArchiveInput& archive, Visit visit) {
    std::vector<vrk::TableEntry> block(
        std::min<std::size_t>(archive.entryCount, kTableBlockEntries));
    for (std::uint32_t first = 0; first < archive.entryCount;) {
        const std::size_t count =
            std::min<std::size_t>(archive.entryCount - first, block.size());
        auto read = readTableBlock(archive, first, std::span(block).first(count));
        if (!read) return read.error();
        for (std::size_t i = 0; i < count; ++i)
            if (!visit(first + static_cast<std::uint32_t>(i), vrk::decodeTableEntry(block[i])))
                return Ok{};
        first += static_cast<std::uint32_t>(count);
    }
    return Ok{};
}

}  // namespace unpack
