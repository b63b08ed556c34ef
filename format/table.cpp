/*
 * Converts table entries between stored bytes and host values, checks a count and entry extents
 * against the file size, and lays out entry data after the table. Sizes are summed in 64 bits,
 * because a 32-bit count times the entry size can exceed 32 bits. Both the header check and the
 * layout take the table's end from dataAreaStart.
 */
#include <cassert>
#include <limits>

#include "format/vrk_format.h"

namespace vrk {

std::uint32_t load32be(const std::uint8_t* bytes) {
    // Each byte is widened before shifting, so the top byte is not shifted as a promoted signed
    // int.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

void store32be(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

TableEntry encodeTableEntry(std::uint32_t offset, std::uint32_t size, NameHash dirHash,
                            NameHash nameHash) {
    TableEntry entry;
    store32be(&entry.bytes[kOffsetField], offset);
    store32be(&entry.bytes[kSizeField], size);
    store32be(&entry.bytes[kDirHashField], dirHash);
    store32be(&entry.bytes[kNameHashField], nameHash);
    return entry;
}

EntryFields decodeTableEntry(const TableEntry& entry) {
    return EntryFields{load32be(&entry.bytes[kOffsetField]), load32be(&entry.bytes[kSizeField]),
                       load32be(&entry.bytes[kDirHashField]),
                       load32be(&entry.bytes[kNameHashField])};
}

std::uint64_t dataAreaStart(std::uint64_t entryCount) {
    return kCountBytes + kEntryBytes * entryCount;
}

bool entryDataFits(const EntryFields& entry, std::uint64_t fileBytes) {
    if (entry.size == 0) return true;
    // The first test keeps the subtraction from wrapping, and adding the 32-bit fields instead
    // could wrap. In a file of 100 bytes, offset 90 fits size 10 but not 11.
    return entry.offset <= fileBytes && entry.size <= fileBytes - entry.offset;
}

Result<std::uint32_t, ArchiveHeaderProblem> readEntryCount(std::span<const std::uint8_t> head,
                                                           std::uint64_t fileBytes) {
    using Kind = ArchiveHeaderProblem::Kind;
    if (fileBytes < kCountBytes || head.size() < kCountBytes)
        return ArchiveHeaderProblem{Kind::TooShortForCount, fileBytes};
    const std::uint32_t count = load32be(head.data());
    const std::uint64_t tableEnd = dataAreaStart(count);
    // Tested before the format limit, so a table past both ends is reported as running past the
    // file.
    if (tableEnd > fileBytes)
        return ArchiveHeaderProblem{Kind::TableRunsPastEnd, fileBytes, count, tableEnd};
    if (tableEnd > kMaxArchiveBytes)
        return ArchiveHeaderProblem{Kind::TableBeyondFormat, fileBytes, count, tableEnd};
    return count;
}

Result<Layout, LayoutTooLarge> assignOffsets(std::span<TableEntry> table,
                                             std::span<const std::uint64_t> dataLengths,
                                             std::uint64_t limitBytes) {
    constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
    assert(table.size() == dataLengths.size());
    const std::uint64_t count = table.size();
    // Measure the whole layout first, so a refused table is left untouched.
    auto addSaturating = [](std::uint64_t a, std::uint64_t b) {
        return b > kSaturated - a ? kSaturated : a + b;
    };
    // The division tests whether dataAreaStart would wrap before it is called.
    std::uint64_t end =
        count > (kSaturated - kCountBytes) / kEntryBytes ? kSaturated : dataAreaStart(count);
    for (std::uint64_t length : dataLengths) end = addSaturating(end, length);
    if (end > limitBytes) return LayoutTooLarge{count, end, limitBytes};

    Layout layout;
    // Two entries of 10 and 5 bytes start at 4 + 32 = 36 and 46, and the archive ends at 51.
    std::uint64_t offset = dataAreaStart(count);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (offset >= kSignedReach && !layout.firstEntryBeyondSignedReach)
            layout.firstEntryBeyondSignedReach = i;
        // With limitBytes no larger than kMaxArchiveBytes, the check above keeps offsets and
        // lengths within 32 bits, so these casts drop nothing. The hash fields stay as they were.
        store32be(&table[i].bytes[kOffsetField], static_cast<std::uint32_t>(offset));
        store32be(&table[i].bytes[kSizeField], static_cast<std::uint32_t>(dataLengths[i]));
        offset += dataLengths[i];
    }
    layout.archiveBytes = offset;
    return layout;
}

}  // namespace vrk
