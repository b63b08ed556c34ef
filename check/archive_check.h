// What is wrong or odd in an archive's table, measured against the file's
// length: data past the end, data over the table, entries whose data
// overlap, entries of the same hashes, bytes no entry covers. Pure: it
// works on the decoded table and the length, and no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "format/result.h"
#include "format/vrk_format.h"

namespace check {

using vrk::Result;

// Memory for bytes more could not be had.
struct OutOfMemory {
    std::uint64_t bytes = 0;
};

struct Finding {
    enum class Kind {
        TableTooShort,     // error: too short for the entry count
        TablePastEnd,      // error: the table runs past the end (or the format)
        DataPastEnd,       // error
        DataOverTable,     // warning
        DataOverlap,       // warning: with `other`, which starts no later
        SameHashes,        // warning: `other` has the same pair and comes earlier
        Uncovered,         // warning: bytes [offset, offset + length) of no entry
    };
    Kind kind = Kind::DataPastEnd;
    std::uint32_t entry = 0;
    std::uint32_t other = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

bool isError(const Finding& finding);

// In the per-entry fields of Findings: no entry.
inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// The findings of a check, held in a few words per entry whatever they are,
// and made one at a time as they are walked, in report order: by entry, in
// the order of the kinds, then the stretches no entry covers by offset.
struct Findings {
    std::optional<Finding> unreadableTable;  // when set, the only finding
    std::uint64_t fileBytes = 0;
    std::uint64_t tableEnd = 0;  // where the count and table end
    std::vector<vrk::EntryFields> entries;
    // Per entry, or empty when no entry has one: the entry whose data its
    // data overlap, and the entry before it with the same pair of hashes;
    // kNoEntry where it has none.
    std::vector<std::uint32_t> overlapped;
    std::vector<std::uint32_t> sameHashes;
    // The entries with data from the file on, each run by offset (then
    // index): first those wholly in the file, then those cut short by its end.
    std::vector<std::uint32_t> withData;
    std::size_t wholeCount = 0;  // how many of withData lie wholly in the file
};

// Where a walk of the stretches no entry covers stands.
struct GapWalk {
    std::size_t nextWhole = 0;  // in withData
    std::size_t nextCut = 0;
    std::uint64_t covered = 0;  // everything before it is covered or reported
};

// Walks Findings in report order.
struct FindingIterator {
    using value_type = Finding;
    using difference_type = std::ptrdiff_t;

    const Findings* findings = nullptr;
    std::optional<Finding> current;  // nothing at the end
    bool tableDone = false;
    std::size_t entry = 0;     // the entry being looked at
    std::size_t nextKind = 0;  // among its kinds
    GapWalk gaps;

    Finding operator*() const { return *current; }
    FindingIterator& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const FindingIterator& it, std::default_sentinel_t) {
        return !it.current;
    }
};

FindingIterator begin(const Findings& findings);
inline std::default_sentinel_t end(const Findings&) { return std::default_sentinel; }

struct CheckReport {
    std::uint64_t entryCount = 0;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    Findings findings;
};

// The report for an archive whose count and table cannot be read: one error.
CheckReport checkHeader(const vrk::ArchiveHeaderProblem& problem);

// The report for a whole table (entries[i] is entry i) of a file of
// fileBytes bytes. Takes the entries over; memory beyond them is 4 bytes
// per entry, and 4 more for each of overlaps and same hashes when there
// are any, whatever the number of findings. Entries of size 0 never overlap
// anything and never lie past the end.
Result<CheckReport, OutOfMemory> checkEntries(std::vector<vrk::EntryFields> entries,
                                              std::uint64_t fileBytes);

// One line, without a newline: "entry 12: warning: ...".
std::string describeFinding(const CheckReport& report, const Finding& finding);
// "N entries, E errors, W warnings"
std::string summaryLine(const CheckReport& report);
std::size_t errorCount(const CheckReport& report);

}  // namespace check
