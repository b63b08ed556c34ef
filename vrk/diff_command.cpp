// vrk diff A B [PATTERN...]: what differs between two archives, two trees
// or one of each, entry by entry by pair of hashes: "+ PATH" only in B,
// "- PATH" only in A, "M PATH" in both with other bytes, sorted by path;
// with patterns, only the pairs whose path a pattern selects on either
// side. Exit status 0 when they hold the same, 1 when they differ, 2 on
// trouble, as diff does.
#include <algorithm>
#include <functional>

#include "compare/compare_sides.h"
#include "compare/side_entries.h"
#include "platform/platform.h"
#include "unpack/entry_target.h"
#include "vrk/archive_names.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/entry_patterns.h"
#include "vrk/output_buffer.h"
#include "vrk/paths.h"

namespace vrkcli {

namespace {

constexpr int kExitDiffer = 1;
constexpr int kExitTrouble = 2;

// A side opened for the comparison: an archive stays open while its
// entries are compared.
struct OpenedSide {
    std::optional<NamedArchive> archive;
    compare::Side side;
};

// Opens the side in place, where it stays: the side points at its names.
bool openSide(std::optional<OpenedSide>& opened, const std::u16string& path,
              const NameOptions& names, pattern::Selection& selection,
              report::Diagnostics& diagnostics) {
    opened.emplace();
    vrk::Result<compare::Side, std::string> side = std::string();
    if (platform::isDirectory(path)) {
        side = compare::treeSide(withoutTrailingSeparators(path), selection, diagnostics);
    } else {
        opened->archive = openNamedArchive(path, names, diagnostics);
        if (!opened->archive) {
            opened.reset();
            return false;
        }
        side = compare::archiveSide(opened->archive->archive, opened->archive->names, selection);
    }
    if (!side) {
        report::fail(diagnostics, side.error());
        if (opened->archive) unpack::closeArchive(opened->archive->archive);
        opened.reset();
        return false;
    }
    opened->side = std::move(side.value());
    return true;
}

void closeSide(std::optional<OpenedSide>& opened) {
    if (opened && opened->archive) unpack::closeArchive(opened->archive->archive);
}

using PairVisitor = std::function<void(std::uint64_t pair, std::u16string_view path)>;

// Every entry's pair and path in the side's own order: an archive's table,
// a tree's walk.
void forEachPathInOrder(const OpenedSide& opened, const PairVisitor& visit) {
    const compare::Side& side = opened.side;
    if (opened.archive) {
        (void)unpack::forEachEntry(opened.archive->archive,
                                   [&](std::uint32_t, const vrk::EntryFields& entry) {
                                       visit(compare::pairOf(entry.dirHash, entry.nameHash),
                                             unpack::listedPathOf(*side.names, entry));
                                       return true;
                                   });
        return;
    }
    // A tree holds no pair twice: every file has its entry.
    std::vector<std::uint64_t> pairs(side.files.size());
    for (const compare::SideEntry& entry : side.entries) pairs[entry.order] = entry.pair;
    for (std::size_t i = 0; i < side.files.size(); ++i)
        visit(pairs[i], std::u16string_view(side.files[i]).substr(side.rootLength + 1));
}

// Every path the patterns were matched against, once: the first side's,
// then those of the second that the first does not show the same.
PathWalk pathsOf(const OpenedSide& first, const OpenedSide& second) {
    return [&first, &second](const PathVisitor& visit) {
        forEachPathInOrder(first, [&](std::uint64_t, std::u16string_view path) { visit(path); });
        const std::vector<compare::SideEntry>& firstEntries = first.side.entries;
        forEachPathInOrder(second, [&](std::uint64_t pair, std::u16string_view path) {
            const auto same = std::lower_bound(
                firstEntries.begin(), firstEntries.end(), pair,
                [](const compare::SideEntry& entry, std::uint64_t sought) {
                    return entry.pair < sought;
                });
            if (same == firstEntries.end() || same->pair != pair ||
                compare::pathOf(first.side, *same) != path)
                visit(path);
        });
    };
}

char markOf(compare::Difference::Kind kind) {
    switch (kind) {
        case compare::Difference::Kind::Added: return '+';
        case compare::Difference::Kind::Removed: return '-';
        case compare::Difference::Kind::Modified: break;
    }
    return 'M';
}

// When a tree lacks most of what the other side holds, it was most likely
// extracted in part: the "-" (or "+") lines are what it lacks, not what was
// removed from it.
void noteWhatATreeLacks(const OpenedSide& tree, const OpenedSide& other, std::uint64_t lacked,
                        std::uint64_t inBoth, char mark, report::Diagnostics& diagnostics) {
    if (!tree.side.tree || lacked <= inBoth) return;
    report::note(diagnostics, platform::displayText(tree.side.shownAs) + " lacks " +
                                  std::to_string(lacked) + " of the " +
                                  std::to_string(lacked + inBoth) + " entries of " +
                                  platform::displayText(other.side.shownAs) + " (the " + mark +
                                  " lines); --present-only leaves them out");
}

}  // namespace

int runDiff(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::string firstArgument, secondArgument;
    std::vector<std::string> patterns;
    bool brief = false, presentOnly = false;
    NameOptions names;
    parser.addOption("A", firstArgument, "an archive or a directory tree").required().typeName("");
    parser.addOption("B", secondArgument, "an archive or a directory tree").required().typeName("");
    addPatternArguments(parser, patterns,
                        "compare only the entries whose path a pattern selects on either side, "
                        "as extract chooses them");
    parser.addFlag("-q,--brief", brief, "say only whether they differ");
    parser.addFlag("--present-only", presentOnly,
                   "leave out the entries that a directory tree side does not hold");
    addNameOptions(parser, names);
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string firstPath = argumentText(firstArgument);
    const std::u16string secondPath = argumentText(secondArgument);
    if (presentOnly && !platform::isDirectory(firstPath) && !platform::isDirectory(secondPath)) {
        report::fail(diagnostics,
                     "--present-only leaves out what a directory tree lacks, and neither " +
                         platform::displayText(firstPath) + " nor " +
                         platform::displayText(secondPath) + " is one");
        return kExitTrouble;
    }
    pattern::Selection selection = entrySelectionOf(patterns);
    std::optional<OpenedSide> first, second;
    if (!openSide(first, firstPath, names, selection, diagnostics) ||
        !openSide(second, secondPath, names, selection, diagnostics)) {
        closeSide(first);
        return kExitTrouble;
    }
    compare::CompareOptions options;
    options.keepDifferences = !brief;
    options.leaveOutOnlyFirst = presentOnly && second->side.tree;
    options.leaveOutOnlySecond = presentOnly && first->side.tree;
    auto compared = compare::compareSides(first->side, second->side, options);

    OutputBuffer out;
    if (compared) {
        compare::Comparison& comparison = compared.value();
        std::vector<compare::Difference>& differences = comparison.differences;
        if (brief && comparison.differing > 0)
            put(out, platform::displayText(firstPath) + " and " + platform::displayText(secondPath) +
                         " differ\n");
        compare::sortByPath(differences, first->side, second->side);
        for (const compare::Difference& difference : differences) {
            if (outputFailed(out)) break;
            const std::u16string path = compare::pathOf(first->side, second->side, difference);
            put(out, std::string(1, markOf(difference.kind)) + " " + platform::displayText(path) +
                         "\n");
        }
    } else {
        report::fail(diagnostics, compared.error());
    }
    const bool written = finishOutput(out, diagnostics);
    reportUnmatchedPatterns(selection, pathsOf(*first, *second), diagnostics);
    if (compared && written && !brief && !presentOnly) {
        const compare::Comparison& comparison = compared.value();
        noteWhatATreeLacks(*second, *first, comparison.onlyFirst, comparison.inBoth, '-',
                           diagnostics);
        noteWhatATreeLacks(*first, *second, comparison.onlySecond, comparison.inBoth, '+',
                           diagnostics);
    }
    closeSide(first);
    closeSide(second);
    if (diagnostics.failed) return kExitTrouble;
    return compared.value().differing == 0 ? 0 : kExitDiffer;
}

}  // namespace vrkcli
