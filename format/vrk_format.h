// The vrk archive format: name hashes, hex names, the stored form of the
// entry table and its layout. Pure functions only: no files, no console.
//
// An archive is a 4-byte entry count, then the entry table (16 bytes per
// entry), then the data of every entry. All integers are unsigned 32-bit,
// most significant byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/result.h"


namespace vrk {

using NameHash = std::uint32_t;

inline constexpr std::size_t kCountBytes = 4;
inline constexpr std::size_t kEntryBytes = 16;
inline constexpr std::size_t kOffsetField = 0;
inline constexpr std::size_t kSizeField = 4;
inline constexpr std::size_t kDirHashField = 8;
inline constexpr std::size_t kNameHashField = 12;
inline constexpr std::size_t kHexNameDigits = 8;

// hashName of the empty text, and so the directory hash of a tree's root.
inline constexpr NameHash kRootDirectoryHash = 0x1505;

// The largest archive the 32-bit fields can describe.
inline constexpr std::uint64_t kMaxArchiveBytes = 0xFFFFFFFFu;
// Offsets from here on cannot be reached by readers that position with a
// signed 32-bit value.
inline constexpr std::uint64_t kSignedReach = 0x80000000u;

// One record of the entry table, held as its 16 stored bytes so that a whole
// table is read or written as one block.
struct TableEntry {
    std::array<std::uint8_t, kEntryBytes> bytes{};
};
static_assert(sizeof(TableEntry) == kEntryBytes);

// The four fields of a TableEntry as host values.
struct EntryFields {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    NameHash dirHash = 0;
    NameHash nameHash = 0;
    friend bool operator==(const EntryFields&, const EntryFields&) = default;
};

std::uint32_t load32be(const std::uint8_t* bytes);
void store32be(std::uint8_t* bytes, std::uint32_t value);

// DJB hash (times 33 from 5381) over UTF-16 units, ASCII letters folded to
// lower case, stopping at the first unit below 0x20. Never 0.
NameHash hashName(std::u16string_view text);

// The value of exactly eight ASCII hexadecimal digits, either case.
std::optional<NameHash> parseHexName(std::u16string_view text);

// Hash of a relative directory ("" for the root, else "/a" or "/a/b"):
// "/" plus eight hex digits spells its hash, anything else is hashed.
NameHash directoryHash(std::u16string_view relativeDirectory);

// Hash of a file name: eight hex digits spell the hash, anything else is hashed.
NameHash fileNameHash(std::u16string_view fileName);

// Sorts hashes and drops the repeats.
void sortDistinct(std::vector<NameHash>& hashes);

// Eight lowercase hexadecimal digits, zero-padded.
std::u16string formatHexName(NameHash hash);
// The same as ASCII bytes, for messages and listings.
std::string hexNameText(NameHash hash);

TableEntry encodeTableEntry(std::uint32_t offset, std::uint32_t size, NameHash dirHash,
                            NameHash nameHash);
EntryFields decodeTableEntry(const TableEntry& entry);

// Size of the count plus a table of entryCount records, in 64 bits so that
// it cannot wrap.
std::uint64_t dataAreaStart(std::uint64_t entryCount);

// Whether an entry's data lie wholly inside a file of fileBytes bytes.
// An entry of size 0 always fits, wherever its offset points.
bool entryDataFits(const EntryFields& entry, std::uint64_t fileBytes);

// Why an archive's count and table cannot be read.
struct ArchiveHeaderProblem {
    // TableBeyondFormat: the table would end past the largest archive the
    // format's 32-bit offsets can address, so no entry could lie after it.
    enum class Kind { TooShortForCount, TableRunsPastEnd, TableBeyondFormat };
    Kind kind = Kind::TooShortForCount;
    std::uint64_t fileBytes = 0;
    std::uint32_t entryCount = 0;     // the table's kinds only
    std::uint64_t tableEndBytes = 0;  // the table's kinds only
};

// The entry count of an archive of fileBytes bytes whose first bytes (up to
// four) are head, once the count and the whole table are known to fit the
// file and the format.
Result<std::uint32_t, ArchiveHeaderProblem> readEntryCount(std::span<const std::uint8_t> head,
                                                           std::uint64_t fileBytes);

struct Layout {
    std::uint64_t archiveBytes = 0;
    // The first entry whose offset a signed 32-bit reader cannot reach.
    std::optional<std::size_t> firstEntryBeyondSignedReach;
};

struct LayoutTooLarge {
    std::uint64_t entryCount = 0;
    std::uint64_t requiredBytes = 0;  // saturates at UINT64_MAX
    std::uint64_t limitBytes = 0;
};

// Sets offset and size of every entry from its data length, in table order,
// the data starting right after the table. Fails, leaving the table as it
// was, when the archive would be larger than limitBytes (the format's
// 32-bit limit unless a test asks for less).
Result<Layout, LayoutTooLarge> assignOffsets(std::span<TableEntry> table,
                                             std::span<const std::uint64_t> dataLengths,
                                             std::uint64_t limitBytes = kMaxArchiveBytes);

}  // namespace vrk
