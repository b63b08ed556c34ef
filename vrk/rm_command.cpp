// vrk rm ARCHIVE PATTERN...: the entries the patterns select are removed
// and the rest written as update writes them, in their order, their data
// copied from the old archive. A pattern that selects nothing is an error
// and nothing is written. "N removed, K kept".
#include "edit/archive_edit.h"
#include "pack/archive_layout.h"
#include "platform/platform.h"
#include "unpack/entry_target.h"
#include "vrk/archive_lock.h"
#include "vrk/archive_names.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/jobs_option.h"
#include "vrk/entry_patterns.h"
#include "vrk/output_buffer.h"
#include "vrk/output_targets.h"
#include "vrk/tree_packing.h"

namespace vrkcli {

namespace {

struct RemoveOptions {
    std::string archive;
    std::vector<std::string> patterns;
    NameOptions names;
    unsigned jobs = 1;
    bool verbose = false, dryRun = false, noProgress = false;
};

// The archive is replaced; a list --names reads must not be it: read as a
// list, the archive would only name nothing, and its bytes are not names.
bool listsAreNotTheArchive(const std::u16string& archivePath, const NameOptions& names,
                           report::Diagnostics& diagnostics) {
    std::vector<RunFile> lists;
    for (const std::string& list : names.lists) lists.push_back({argumentText(list), "the name list"});
    const RunFile archive[] = {{archivePath, "the archive"}};
    return refuseClashes(lists, archive, diagnostics);
}

}  // namespace

int runRemove(const Invocation& invocation) {
    CommandParser parser(invocation);
    RemoveOptions options;
    parser.addOption("ARCHIVE", options.archive, "the archive to remove entries from")
        .required()
        .typeName("");
    addPatternArguments(parser, options.patterns,
                        "remove the entries whose listed path a pattern selects, as extract "
                        "chooses them")
        .required();
    parser.addFlag("-v,--verbose", options.verbose, "print - and the path of each removed entry");
    parser.addFlag("-n,--dry-run", options.dryRun, "report what would be removed; write nothing");
    addNameOptions(parser, options.names);
    addJobsOption(parser, options.jobs);
    parser.addFlag("--no-progress", options.noProgress, "show no progress line");
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string archivePath = argumentText(options.archive);
    if (!listsAreNotTheArchive(archivePath, options.names, diagnostics)) return 1;
    if (!archiveIsThere(archivePath, diagnostics)) return 1;
    ArchiveLock lock;
    if (!options.dryRun && !lockArchive(lock, archivePath, diagnostics)) return 1;
    auto named = openNamedArchive(archivePath, options.names, diagnostics);
    if (!named) return 1;
    unpack::ArchiveInput& archive = named->archive;
    const auto done = [&] {
        unpack::closeArchive(archive);
        return diagnostics.failed ? 1 : 0;
    };
    auto entries = edit::readEntries(archive);
    if (!entries) {
        report::fail(diagnostics, unpack::describeFailure(archivePath, entries.error()));
        return done();
    }
    pattern::Selection selection = entrySelectionOf(options.patterns);
    std::vector<bool> removed(entries.value().size());
    for (std::size_t index = 0; index < removed.size(); ++index)
        removed[index] = choosesEntry(selection, named->names, entries.value()[index]);
    reportUnmatchedPatterns(
        selection,
        [&](const PathVisitor& visit) {
            for (const vrk::EntryFields& entry : entries.value())
                visit(unpack::listedPathOf(named->names, entry));
        },
        diagnostics);
    if (diagnostics.failed) return done();
    auto planned = edit::planRemoval(archive, entries.value(), removed);
    if (!planned) {
        report::fail(diagnostics, planned.error() + "; nothing written");
        return done();
    }
    edit::ArchiveEdit& removal = planned.value();
    // Only what -v names is kept of the old table: memory stays within a
    // few words per entry, however large a table the archive claims.
    std::vector<vrk::EntryFields> removedEntries;
    if (options.verbose)
        for (std::size_t index = 0; index < removed.size(); ++index)
            if (removed[index]) removedEntries.push_back(entries.value()[index]);
    entries.value() = {};
    removed = {};
    if (options.dryRun) {
        // Laid out as the real run would, which refuses what cannot fit.
        if (!pack::layOutArchive(removal.tree, diagnostics)) return done();
    } else {
        const pack::KeptArchive kept{&archive.file, archivePath};
        if (!writePackedArchive(removal.tree, archivePath, options.noProgress, {}, &kept,
                                options.jobs, diagnostics))
            return done();
    }
    OutputBuffer out;
    for (const vrk::EntryFields& entry : removedEntries)
        put(out, "- " + platform::displayText(unpack::listedPathOf(named->names, entry)) + "\n");
    finishOutput(out, diagnostics);
    report::note(diagnostics, std::to_string(removal.removed) + " removed, " +
                                  std::to_string(removal.tree.table.size()) + " kept" +
                                  (options.dryRun ? " (dry run: nothing written)" : ""));
    return done();
}

}  // namespace vrkcli
