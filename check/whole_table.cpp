/*
 * Reserves room for the whole table before reading, so that lack of memory becomes an error line,
 * then appends the entries as forEachEntry hands them over.
 */
#include "check/whole_table.h"

#include "check/allocation.h"
#include "platform/platform.h"

namespace check {

vrk::Result<std::vector<vrk::EntryFields>, std::string> readWholeTable(
    const unpack::ArchiveInput& archive) {
    auto room = reserved<vrk::EntryFields>(archive.entryCount);
    if (!room)
        return platform::displayText(archive.path) + ": not enough memory for the table of " +
               std::to_string(archive.entryCount) + " entries";
    std::vector<vrk::EntryFields>& entries = *room;
    auto read = unpack::forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
        entries.push_back(entry);
        return true;
    });
    if (!read) return unpack::describeFailure(archive.path, read.error());
    // entries is a reference into room, so without the move the return would copy the table.
    return std::move(entries);
}

}  // namespace check
