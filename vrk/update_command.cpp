// vrk update ARCHIVE DIR: the files below DIR replace the data of the
// entries of their pairs of hashes, or are added after the last entry;
// every other entry keeps its bytes and its place. The archive is written
// as create writes it, the kept data copied from the old one, and not
// touched at all when nothing changes. "N replaced, M added, K unchanged".
#include "edit/archive_edit.h"
#include "pack/archive_layout.h"
#include "platform/platform.h"
#include "vrk/archive_lock.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/jobs_option.h"
#include "vrk/output_buffer.h"
#include "vrk/packed_names.h"
#include "vrk/paths.h"
#include "vrk/tree_packing.h"

namespace vrkcli {

using platform::displayText;

namespace {

struct UpdateOptions {
    std::string archive, directory;
    PackedNamesOptions names;
    std::vector<std::string> exclude;
    unsigned jobs = 1;
    bool verbose = false, dryRun = false, noProgress = false;
};

std::string summaryOf(const edit::ArchiveEdit& edit) {
    return std::to_string(edit.replaced.size()) + " replaced, " + std::to_string(edit.added.size()) +
           " added, " + std::to_string(edit.unchanged) + " unchanged";
}

// -v's lines, as diff marks them: "M PATH" for each replaced entry in table
// order, then "+ PATH" for each added one.
void showChanges(OutputBuffer& out, const edit::ArchiveEdit& edit, const std::u16string& root) {
    for (const std::size_t file : edit.replaced)
        put(out, "M " + displayText(pack::pathBelowRoot(edit.tree.files[file], root)) + "\n");
    for (const std::size_t file : edit.added)
        put(out, "+ " + displayText(pack::pathBelowRoot(edit.tree.files[file], root)) + "\n");
}

// The files that replaced or added entries, whose names go into the list.
pack::SourceTree filesWritten(const edit::ArchiveEdit& edit) {
    pack::SourceTree written;
    for (pack::EntryCursor at; at.entry < edit.tree.table.size(); pack::advance(edit.tree, at))
        if (const pack::EntryData data = pack::entryData(edit.tree, at); data.file) {
            written.table.push_back(edit.tree.table[at.entry]);
            written.files.push_back(*data.file);
        }
    return written;
}

}  // namespace

int runUpdate(const Invocation& invocation) {
    CLI::App app;
    describeCommand(app, invocation.command);
    UpdateOptions options;
    app.add_option("ARCHIVE", options.archive, "the archive to update")->required()->type_name("");
    app.add_option("DIR", options.directory, "the directory whose files replace or add entries")
        ->required()
        ->type_name("");
    app.add_flag("-v,--verbose", options.verbose,
                 "print M and the path of each replaced entry, + and the path of each added one");
    app.add_flag("-n,--dry-run", options.dryRun, "report what would change; write nothing");
    addPackedNamesOptions(
        app, options.names,
        "add the names of the files written to FILE (default: names.txt beside the archive)");
    addExcludeOption(app, options.exclude);
    addJobsOption(app, options.jobs);
    app.add_flag("--no-progress", options.noProgress, "show no progress line");
    if (auto ended = parseCommandLine(app, invocation)) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string archivePath = argumentText(options.archive);
    const std::u16string root = withoutTrailingSeparators(argumentText(options.directory));
    const auto listPath = packedNamesList(archivePath, options.names, diagnostics);
    if (!listPath || !mayWriteNameList(*listPath, diagnostics)) return 1;
    if (!archiveIsThere(archivePath, diagnostics)) return 1;
    ArchiveLock lock;
    if (!options.dryRun && !lockArchive(lock, archivePath, diagnostics)) return 1;

    auto opened = unpack::openArchive(archivePath);
    if (!opened) {
        report::fail(diagnostics, unpack::describeFailure(archivePath, opened.error()));
        return 1;
    }
    unpack::ArchiveInput& archive = opened.value();
    const auto done = [&] {
        unpack::closeArchive(archive);
        return diagnostics.failed ? 1 : 0;
    };
    auto entries = edit::readEntries(archive);
    if (!entries) {
        report::fail(diagnostics, unpack::describeFailure(archivePath, entries.error()));
        return done();
    }
    auto files = walkPackedTree(archivePath, root, options.exclude, diagnostics);
    if (!files) return done();
    auto planned = edit::planUpdate(archive, entries.value(), *files);
    if (!planned) {
        report::fail(diagnostics, planned.error() + "; nothing written");
        return done();
    }
    edit::ArchiveEdit& update = planned.value();
    entries.value() = {};
    files.reset();

    if (edit::changesArchive(update) && options.dryRun) {
        // Laid out as the real run would, which refuses what cannot fit.
        if (!pack::layOutArchive(update.tree, diagnostics)) return done();
    } else if (edit::changesArchive(update)) {
        // The names go into the list before the archive is put in place: a
        // list that fails leaves the archive as it was.
        pack::BeforeRename addNames;
        if (!listPath->empty())
            addNames = [&] { return addTreeNames(filesWritten(update), root, *listPath, diagnostics); };
        const pack::KeptArchive kept{&archive.file, archivePath};
        if (!writePackedArchive(update.tree, archivePath, options.noProgress, {}, &kept,
                                options.jobs, diagnostics, addNames))
            return done();
    }
    OutputBuffer out;
    if (options.verbose) showChanges(out, update, root);
    finishOutput(out, diagnostics);
    report::note(diagnostics, summaryOf(update) + (options.dryRun ? " (dry run: nothing written)" : ""));
    return done();
}

}  // namespace vrkcli
