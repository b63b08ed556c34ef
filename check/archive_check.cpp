#include "check/archive_check.h"

#include <algorithm>
#include <span>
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

template <class Indices>
void sortByOffset(const std::vector<vrk::EntryFields>& entries, Indices&& indices) {
    std::sort(indices.begin(), indices.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tuple(entries[a].offset, a) < std::tuple(entries[b].offset, b);
    });
}

// Sets entry's field to other. A field is made on the first finding of its
// kind, so that a table without any holds none; false when there is no
// memory for it.
bool setField(std::vector<std::uint32_t>& field, std::size_t entryCount, std::uint32_t entry,
              std::uint32_t other) {
    if (field.empty() && !withinMemory([&] { field.assign(entryCount, kNoEntry); })) return false;
    field[entry] = other;
    return true;
}

// Each entry that has the pair of hashes of one before it names the last
// such one. order is room for an index per entry.
bool findSameHashes(Findings& findings, std::vector<std::uint32_t>& order) {
    const auto& entries = findings.entries;
    order.resize(entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto pairOf = [&](std::uint32_t i) {
        return std::tuple(entries[i].dirHash, entries[i].nameHash);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::tuple(pairOf(a), a) < std::tuple(pairOf(b), b);
    });
    for (std::size_t k = 1; k < order.size(); ++k)
        if (pairOf(order[k]) == pairOf(order[k - 1]) &&
            !setField(findings.sameHashes, entries.size(), order[k], order[k - 1]))
            return false;
    return true;
}

// Puts into withData the entries of size above 0 that start in the file:
// those wholly in it by offset (then index), then those running past its
// end, the same way. order is room for an index per entry.
void sortData(Findings& findings, std::vector<std::uint32_t>& order) {
    const auto& entries = findings.entries;
    order.clear();
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        if (entries[i].size != 0 && entries[i].offset < findings.fileBytes) order.push_back(i);
    const auto cut = std::partition(order.begin(), order.end(), [&](std::uint32_t i) {
        return vrk::entryDataFits(entries[i], findings.fileBytes);
    });
    findings.wholeCount = static_cast<std::size_t>(cut - order.begin());
    sortByOffset(entries, std::span(order).first(findings.wholeCount));
    sortByOffset(entries, std::span(order).subspan(findings.wholeCount));
    findings.withData = std::move(order);
}

// Each entry that overlaps one starting no later, other than one of the
// very same range, names such an entry: the one reaching furthest, or,
// when that one has the same range, the furthest of another range. Both
// are kept as the entries go by in offset order.
bool findOverlaps(Findings& findings) {
    const auto& entries = findings.entries;
    std::optional<std::uint32_t> furthest, furthestOther;  // other: of another range than furthest
    for (const std::uint32_t i : std::span(findings.withData).first(findings.wholeCount)) {
        const vrk::EntryFields& entry = entries[i];
        std::optional<std::uint32_t> named =
            furthest && !sameRange(entries[*furthest], entry) ? furthest : furthestOther;
        if (named && endOf(entries[*named]) > entry.offset &&
            !setField(findings.overlapped, entries.size(), i, *named))
            return false;

        if (!furthest || endOf(entry) > endOf(entries[*furthest])) {
            furthestOther = furthest;  // of another range, as it ends sooner
            furthest = i;
        } else if (!sameRange(entry, entries[*furthest]) &&
                   (!furthestOther || endOf(entry) > endOf(entries[*furthestOther]))) {
            furthestOther = i;
        }
    }
    return true;
}

// The finding of the given kind for entry i, if it has one.
std::optional<Finding> entryFinding(const Findings& findings, std::uint32_t i, Kind kind) {
    const vrk::EntryFields& entry = findings.entries[i];
    switch (kind) {
        case Kind::DataPastEnd:
            if (entry.size != 0 && !vrk::entryDataFits(entry, findings.fileBytes))
                return Finding{kind, i, 0, entry.offset, entry.size};
            break;
        case Kind::DataOverTable:
            if (entry.offset < findings.tableEnd && entry.size != 0 &&
                vrk::entryDataFits(entry, findings.fileBytes))
                return Finding{kind, i, 0, entry.offset, entry.size};
            break;
        case Kind::DataOverlap:
            if (!findings.overlapped.empty() && findings.overlapped[i] != kNoEntry)
                return Finding{kind, i, findings.overlapped[i], entry.offset, entry.size};
            break;
        case Kind::SameHashes:
            if (!findings.sameHashes.empty() && findings.sameHashes[i] != kNoEntry)
                return Finding{kind, i, findings.sameHashes[i], 0, 0};
            break;
        default: break;
    }
    return std::nullopt;
}

// The next stretch after the table that no entry covers, going through the
// entries with data by offset. An entry cut short by the end of the file
// covers what it has of its data: that entry is already an error, and its
// bytes are not unaccounted for.
std::optional<Finding> nextUncovered(const Findings& findings, GapWalk& walk) {
    const auto withData = std::span(findings.withData);
    const auto whole = withData.first(findings.wholeCount);
    const auto cut = withData.subspan(findings.wholeCount);
    const auto offsetOf = [&](std::uint32_t i) { return findings.entries[i].offset; };
    while (walk.nextWhole < whole.size() || walk.nextCut < cut.size()) {
        // At the same offset, an entry cut short goes first.
        const bool takeCut =
            walk.nextCut < cut.size() &&
            (walk.nextWhole == whole.size() ||
             offsetOf(cut[walk.nextCut]) <= offsetOf(whole[walk.nextWhole]));
        const vrk::EntryFields& entry =
            findings.entries[takeCut ? cut[walk.nextCut++] : whole[walk.nextWhole++]];
        const std::uint64_t start = walk.covered;
        walk.covered = std::max(walk.covered, std::min(endOf(entry), findings.fileBytes));
        if (entry.offset > start)
            return Finding{Kind::Uncovered, 0, 0, start, entry.offset - start};
    }
    if (findings.fileBytes <= walk.covered) return std::nullopt;
    const std::uint64_t start = walk.covered;
    walk.covered = findings.fileBytes;
    return Finding{Kind::Uncovered, 0, 0, start, findings.fileBytes - start};
}

constexpr Kind kEntryKinds[] = {Kind::DataPastEnd, Kind::DataOverTable, Kind::DataOverlap,
                                Kind::SameHashes};

std::optional<Finding> nextFinding(FindingIterator& it) {
    const Findings& findings = *it.findings;
    if (findings.unreadableTable) {
        if (it.tableDone) return std::nullopt;
        it.tableDone = true;
        return findings.unreadableTable;
    }
    for (; it.entry < findings.entries.size(); ++it.entry, it.nextKind = 0)
        while (it.nextKind < std::size(kEntryKinds))
            if (auto found = entryFinding(findings, static_cast<std::uint32_t>(it.entry),
                                          kEntryKinds[it.nextKind++]))
                return found;
    return nextUncovered(findings, it.gaps);
}

}  // namespace

bool isError(const Finding& finding) {
    return finding.kind == Kind::TableTooShort || finding.kind == Kind::TablePastEnd ||
           finding.kind == Kind::DataPastEnd;
}

FindingIterator& FindingIterator::operator++() {
    current = nextFinding(*this);
    return *this;
}

FindingIterator begin(const Findings& findings) {
    FindingIterator it;
    it.findings = &findings;
    it.gaps.covered = findings.tableEnd;
    return ++it;
}

CheckReport checkHeader(const vrk::ArchiveHeaderProblem& problem) {
    CheckReport report;
    report.entryCount = problem.entryCount;
    report.errors = 1;
    report.findings.fileBytes = problem.fileBytes;
    report.findings.tableEnd = problem.tableEndBytes;
    const bool tooShort = problem.kind == vrk::ArchiveHeaderProblem::Kind::TooShortForCount;
    report.findings.unreadableTable = Finding{tooShort ? Kind::TableTooShort : Kind::TablePastEnd,
                                              0, 0, 0, problem.tableEndBytes};
    return report;
}

Result<CheckReport, OutOfMemory> checkEntries(std::vector<vrk::EntryFields> entries,
                                              std::uint64_t fileBytes) {
    CheckReport report;
    report.entryCount = entries.size();
    Findings& findings = report.findings;
    findings.fileBytes = fileBytes;
    findings.tableEnd = vrk::dataAreaStart(entries.size());
    findings.entries = std::move(entries);

    const std::size_t count = findings.entries.size();
    auto order = reserved<std::uint32_t>(count);
    if (!order || !findSameHashes(findings, *order)) return OutOfMemory{count * sizeof(std::uint32_t)};
    sortData(findings, *order);
    if (!findOverlaps(findings)) return OutOfMemory{count * sizeof(std::uint32_t)};

    for (const Finding& finding : findings)
        ++(isError(finding) ? report.errors : report.warnings);
    return report;
}

std::string describeFinding(const CheckReport& report, const Finding& finding) {
    using std::to_string;
    const Findings& findings = report.findings;
    const std::string entry = "entry " + to_string(finding.entry);
    const std::string data =
        "data at offset " + to_string(finding.offset) + ", " + to_string(finding.length) + " bytes,";
    switch (finding.kind) {
        case Kind::TableTooShort:
            return "archive: error: " + to_string(findings.fileBytes) +
                   " bytes long, too short for the 4-byte entry count";
        case Kind::TablePastEnd:
            return "table: error: the table of " + to_string(report.entryCount) +
                   " entries ends at byte " + to_string(finding.length) +
                   (finding.length > findings.fileBytes
                        ? ", past the end of the file (" + to_string(findings.fileBytes) + " bytes)"
                        : ", past the " + to_string(vrk::kMaxArchiveBytes) +
                              " bytes the format can address") +
                   "; nothing else can be checked";
        case Kind::DataPastEnd:
            return entry + ": error: " + data + " run past the end of the file (" +
                   to_string(findings.fileBytes) + " bytes)";
        case Kind::DataOverTable:
            return entry + ": warning: " + data + " overlap the entry table, which ends at byte " +
                   to_string(findings.tableEnd);
        case Kind::DataOverlap: {
            const vrk::EntryFields& other = findings.entries[finding.other];
            return entry + ": warning: " + data + " overlap those of entry " +
                   to_string(finding.other) + " (offset " + to_string(other.offset) + ", " +
                   to_string(other.size) + " bytes)";
        }
        case Kind::SameHashes: {
            const vrk::EntryFields& fields = findings.entries[finding.entry];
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

std::size_t errorCount(const CheckReport& report) { return report.errors; }

std::string summaryLine(const CheckReport& report) {
    return std::to_string(report.entryCount) + " entries, " + std::to_string(report.errors) +
           " errors, " + std::to_string(report.warnings) + " warnings";
}

}  // namespace check
