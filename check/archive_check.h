// What is wrong or odd in an archive's table, measured against the file's
// length: data past the end, data over the table, entries whose data
// overlap, entries of the same hashes, bytes no entry covers. Pure: it
// works on the decoded table and the length, and no I/O.
#pragma once

#include <cstdint>
#include <span>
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

struct CheckReport {
    std::uint64_t entryCount = 0;
    std::uint64_t fileBytes = 0;
    std::uint64_t tableEnd = 0;  // where the count and table end
    std::vector<vrk::EntryFields> entries;  // only for naming entries in findings
    std::vector<Finding> findings;  // by entry, then the uncovered ranges by offset
};

// The report for an archive whose count and table cannot be read: one error.
CheckReport checkHeader(const vrk::ArchiveHeaderProblem& problem);

// The report for a whole table (entries[i] is entry i) of a file of
// fileBytes bytes. Takes the entries over; memory beyond them is 4 bytes
// per entry and 32 per finding. Entries of size 0 never overlap anything
// and never lie past the end.
Result<CheckReport, OutOfMemory> checkEntries(std::vector<vrk::EntryFields> entries,
                                              std::uint64_t fileBytes);

// One line, without a newline: "entry 12: warning: ...".
std::string describeFinding(const CheckReport& report, const Finding& finding);
// "N entries, E errors, W warnings"
std::string summaryLine(const CheckReport& report);
std::size_t errorCount(const CheckReport& report);

}  // namespace check
