#include "check/archive_check.h"

#include <algorithm>
#include <tuple>

#include "check/allocation.h"

namespace check {

namespace {

using Kind = Finding::Kind;

std::uint64_t endOf(const vrk::EntryFields& entry) {
    return std::uint64_t{entry.offset} + entry.size;
}

bool sameRange(const vrk::EntryFields& a, const vrk::EntryFields& b) {
    return a.offset == b.offset && a.size == b.size;
}

void sortByOffset(const CheckReport& report, std::vector<std::uint32_t>& indices) {
    std::sort(indices.begin(), indices.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tuple(report.entries[a].offset, a) < std::tuple(report.entries[b].offset, b);
    });
}

// Sorts the entries of size above 0 whose data lie in the file into inFile
// and those that start in it but run past its end into cut, each by offset
// (then index); the ones past the end are errors of their own.
void findPastEnd(CheckReport& report, std::vector<std::uint32_t>& inFile,
                 std::vector<std::uint32_t>& cut) {
    for (std::uint32_t i = 0; i < report.entries.size(); ++i) {
        const vrk::EntryFields& entry = report.entries[i];
        if (entry.size == 0) continue;
        if (vrk::entryDataFits(entry, report.fileBytes)) {
            inFile.push_back(i);
            continue;
        }
        report.findings.push_back({Kind::DataPastEnd, i, 0, entry.offset, entry.size});
        if (entry.offset < report.fileBytes) cut.push_back(i);
    }
    sortByOffset(report, inFile);
    sortByOffset(report, cut);
}

// Each entry that overlaps one starting no later, other than one of the
// very same range, names such an entry: the one reaching furthest, or,
// when that one has the same range, the furthest of another range. Both
// are kept as the entries go by in offset order.
void findOverlaps(CheckReport& report, const std::vector<std::uint32_t>& byOffset) {
    const auto& entries = report.entries;
    std::optional<std::uint32_t> furthest, furthestOther;  // other: of another range than furthest
    for (const std::uint32_t i : byOffset) {
        const vrk::EntryFields& entry = entries[i];
        if (entry.offset < report.tableEnd)
            report.findings.push_back({Kind::DataOverTable, i, 0, entry.offset, entry.size});
        std::optional<std::uint32_t> named =
            furthest && !sameRange(entries[*furthest], entry) ? furthest : furthestOther;
        if (named && endOf(entries[*named]) > entry.offset)
            report.findings.push_back({Kind::DataOverlap, i, *named, entry.offset, entry.size});

        if (!furthest || endOf(entry) > endOf(entries[*furthest])) {
            furthestOther = furthest;  // of another range, as it ends sooner
            furthest = i;
        } else if (!sameRange(entry, entries[*furthest]) &&
                   (!furthestOther || endOf(entry) > endOf(entries[*furthestOther]))) {
            furthestOther = i;
        }
    }
}

// The stretches after the table that no entry covers. An entry cut short
// by the end of the file covers what it has of its data: that entry is
// already an error, and its bytes are not unaccounted for.
void findUncovered(CheckReport& report, const std::vector<std::uint32_t>& inFile,
                   const std::vector<std::uint32_t>& cut) {
    std::uint64_t covered = report.tableEnd;
    const auto gapUpTo = [&](std::uint64_t start) {
        if (start > covered)
            report.findings.push_back({Kind::Uncovered, 0, 0, covered, start - covered});
    };
    const auto cover = [&](const vrk::EntryFields& entry) {
        gapUpTo(entry.offset);
        covered = std::max(covered, std::min(endOf(entry), report.fileBytes));
    };
    std::size_t nextCut = 0;
    for (const std::uint32_t i : inFile) {
        for (; nextCut < cut.size() && report.entries[cut[nextCut]].offset <= report.entries[i].offset;
             ++nextCut)
            cover(report.entries[cut[nextCut]]);
        cover(report.entries[i]);
    }
    for (; nextCut < cut.size(); ++nextCut) cover(report.entries[cut[nextCut]]);
    gapUpTo(report.fileBytes);
}

}  // namespace

bool isError(const Finding& finding) {
    return finding.kind == Kind::TableTooShort || finding.kind == Kind::TablePastEnd ||
           finding.kind == Kind::DataPastEnd;
}

CheckReport checkHeader(const vrk::ArchiveHeaderProblem& problem) {
    CheckReport report;
    report.entryCount = problem.entryCount;
    report.fileBytes = problem.fileBytes;
    report.tableEnd = problem.tableEndBytes;
    const bool tooShort = problem.kind == vrk::ArchiveHeaderProblem::Kind::TooShortForCount;
    report.findings.push_back({tooShort ? Kind::TableTooShort : Kind::TablePastEnd, 0, 0, 0,
                               problem.tableEndBytes});
    return report;
}

Result<CheckReport, OutOfMemory> checkEntries(std::vector<vrk::EntryFields> entries,
                                              std::uint64_t fileBytes) {
    CheckReport report;
    report.entryCount = entries.size();
    report.fileBytes = fileBytes;
    report.tableEnd = vrk::dataAreaStart(entries.size());
    report.entries = std::move(entries);

    auto room = reserved<std::uint32_t>(report.entries.size());
    if (!room) return OutOfMemory{report.entries.size() * sizeof(std::uint32_t)};
    std::vector<std::uint32_t>& order = *room;

    std::vector<std::uint32_t> cut;  // few: only entries cut short by the end of the file
    findPastEnd(report, order, cut);
    findOverlaps(report, order);
    findUncovered(report, order, cut);

    // Entries of the same pair, each naming the one before it.
    order.resize(report.entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto pairOf = [&](std::uint32_t i) {
        return std::tuple(report.entries[i].dirHash, report.entries[i].nameHash);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tuple(pairOf(a), a) < std::tuple(pairOf(b), b);
    });
    for (std::size_t k = 1; k < order.size(); ++k)
        if (pairOf(order[k]) == pairOf(order[k - 1]))
            report.findings.push_back({Kind::SameHashes, order[k], order[k - 1], 0, 0});

    // By entry, in the order of the kinds; the uncovered ranges last, by offset.
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         const bool aRange = a.kind == Kind::Uncovered;
                         const bool bRange = b.kind == Kind::Uncovered;
                         return std::tuple(aRange, aRange ? a.offset : a.entry, a.kind) <
                                std::tuple(bRange, bRange ? b.offset : b.entry, b.kind);
                     });
    return report;
}

std::string describeFinding(const CheckReport& report, const Finding& finding) {
    using std::to_string;
    const std::string entry = "entry " + to_string(finding.entry);
    const std::string data =
        "data at offset " + to_string(finding.offset) + ", " + to_string(finding.length) + " bytes,";
    switch (finding.kind) {
        case Kind::TableTooShort:
            return "archive: error: " + to_string(report.fileBytes) +
                   " bytes long, too short for the 4-byte entry count";
        case Kind::TablePastEnd:
            return "table: error: the table of " + to_string(report.entryCount) +
                   " entries ends at byte " + to_string(finding.length) +
                   (finding.length > report.fileBytes
                        ? ", past the end of the file (" + to_string(report.fileBytes) + " bytes)"
                        : ", past the " + to_string(vrk::kMaxArchiveBytes) +
                              " bytes the format can address") +
                   "; nothing else can be checked";
        case Kind::DataPastEnd:
            return entry + ": error: " + data + " run past the end of the file (" +
                   to_string(report.fileBytes) + " bytes)";
        case Kind::DataOverTable:
            return entry + ": warning: " + data + " overlap the entry table, which ends at byte " +
                   to_string(report.tableEnd);
        case Kind::DataOverlap: {
            const vrk::EntryFields& other = report.entries[finding.other];
            return entry + ": warning: " + data + " overlap those of entry " +
                   to_string(finding.other) + " (offset " + to_string(other.offset) + ", " +
                   to_string(other.size) + " bytes)";
        }
        case Kind::SameHashes: {
            const vrk::EntryFields& fields = report.entries[finding.entry];
            return entry + ": warning: the same hashes as entry " + to_string(finding.other) +
                   " (" + vrk::hexNameText(fields.dirHash) + " " + vrk::hexNameText(fields.nameHash) +
                   "); extraction keeps only the later";
        }
        case Kind::Uncovered: break;
    }
    return "bytes " + to_string(finding.offset) + " to " +
           to_string(finding.offset + finding.length - 1) + ": warning: " +
           to_string(finding.length) + " bytes that no entry covers";
}

std::size_t errorCount(const CheckReport& report) {
    return static_cast<std::size_t>(
        std::count_if(report.findings.begin(), report.findings.end(), isError));
}

std::string summaryLine(const CheckReport& report) {
    const std::size_t errors = errorCount(report);
    return std::to_string(report.entryCount) + " entries, " + std::to_string(errors) +
           " errors, " + std::to_string(report.findings.size() - errors) + " warnings";
}

}  // namespace check
