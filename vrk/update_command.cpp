// vrk update ARCHIVE [PATH...] [-C DIR]: the files below DIR (by default
// the tree vrk extract makes), or only those at the PATHs given inside it,
// replace the data of the entries of their pairs of hashes, or are added
// after the last entry; every other entry keeps its bytes and its place.
// The archive is written as create writes it, the kept data copied from the
// old one, and not touched at all when nothing changes.
// "N replaced, M added, K unchanged", and the names added to the list.
#include <algorithm>
#include <optional>

#include "edit/archive_edit.h"
#include "pack/archive_layout.h"
#include "platform/platform.h"
#include "vrk/archive_lock.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/jobs_option.h"
#include "vrk/output_buffer.h"
#include "vrk/packed_names.h"
#include "vrk/paths.h"
#include "vrk/tree_packing.h"
#include "vrk/tree_parts.h"

namespace vrkcli {

using platform::displayText;

namespace {

struct UpdateOptions {
    std::string archive, directory;
    std::vector<std::string> paths;
    PackedNamesOptions names;
    std::vector<std::string> exclude;
    unsigned jobs = 1;
    bool verbose = false, dryRun = false, noProgress = false, add = false, excludeBackups = false;
};

// A tree whose root was given one level too deep ("game.vrk.out/data")
// hashes every file under the wrong directory: nothing matches an entry and
// everything would be added again. Such an update is taken for a mistake
// when no file matches an entry and an added file has the name of an entry
// in another directory; that file is returned.
std::optional<std::size_t> addedUnderAnotherDirectory(const edit::ArchiveEdit& update,
                                                      const std::vector<vrk::EntryFields>& entries) {
    if (!update.replaced.empty() || update.unchanged != 0) return std::nullopt;
    std::vector<vrk::NameHash> names;
    names.reserve(entries.size());
    for (const vrk::EntryFields& entry : entries) names.push_back(entry.nameHash);
    std::sort(names.begin(), names.end());
    // Added files follow every kept entry, in the order of added.
    const std::size_t firstAdded = update.tree.table.size() - update.added.size();
    for (std::size_t k = 0; k < update.added.size(); ++k) {
        const vrk::NameHash name = vrk::decodeTableEntry(update.tree.table[firstAdded + k]).nameHash;
        // Nothing matched, so an entry of this name lies in another directory.
        if (std::binary_search(names.begin(), names.end(), name)) return update.added[k];
    }
    return std::nullopt;
}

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
    CommandParser parser(invocation);
    UpdateOptions options;
    parser.addOption("ARCHIVE", options.archive, "the archive to update").required().typeName("");
    parser.addOption("PATH", options.paths,
                     "put back only the files at or below PATH, inside DIR (relative to the working "
                     "directory or to DIR); one directory outside the default DIR is DIR itself")
        .typeName("");
    parser
        .addOption("-C,--directory", options.directory,
                   "the tree whose files replace or add entries (default: the archive's name plus "
                   ".out, as vrk extract makes it)")
        .typeName("DIR");
    parser.addFlag("--add", options.add,
                   "add the files even when none matches an entry and their names lie in other "
                   "directories of the archive");
    parser.addFlag("-v,--verbose", options.verbose,
                   "print M and the path of each replaced entry, + and the path of each added one");
    parser.addFlag("-n,--dry-run", options.dryRun, "report what would change; write nothing");
    addPackedNamesOptions(
        parser, options.names,
        "add the names of the files written to FILE (default: names.txt beside the archive)");
    addExcludeOption(parser, options.exclude);
    addExcludeBackupsOption(parser, options.excludeBackups);
    addJobsOption(parser, options.jobs);
    parser.addFlag("--no-progress", options.noProgress, "show no progress line");
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string archivePath = argumentText(options.archive);
    std::vector<std::u16string> paths;
    for (const std::string& path : options.paths) paths.push_back(argumentText(path));
    const auto chosen =
        chooseTreeParts(archivePath, paths,
                        options.directory.empty() ? u"" : argumentText(options.directory), diagnostics);
    if (!chosen) return 1;
    const std::u16string& root = chosen->root;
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
    auto files = walkPackedTree(archivePath, root, options.exclude, diagnostics,
                                {.parts = chosen->parts.empty() ? nullptr : &chosen->parts,
                                 .excludeBackups = options.excludeBackups});
    if (!files) return done();
    warnOfFlatNames(*files, root, diagnostics);
    auto planned = edit::planUpdate(archive, entries.value(), *files);
    if (!planned) {
        report::fail(diagnostics, planned.error() + "; nothing written");
        return done();
    }
    edit::ArchiveEdit& update = planned.value();
    // Only a tree put back whole can have the wrong root: parts are placed
    // below the root by their own paths.
    if (!options.add && chosen->parts.empty()) {
        if (const auto misplaced = addedUnderAnotherDirectory(update, entries.value())) {
            report::fail(diagnostics,
                         displayText(root) + " looks like part of the tree, not its root: " +
                             displayText(update.tree.files[*misplaced].path) +
                             " would be added while the archive holds its name in another "
                             "directory, and no file matches an entry; give the tree's root, or "
                             "--add to add the files; nothing written");
            return done();
        }
    }
    warnOfEditorLeftovers(update.tree, &update.added, diagnostics);
    entries.value() = {};
    files.reset();

    std::size_t namesAdded = 0;
    if (edit::changesArchive(update) && options.dryRun) {
        // Laid out as the real run would, which refuses what cannot fit.
        if (!pack::layOutArchive(update.tree, diagnostics)) return done();
    } else if (edit::changesArchive(update)) {
        // The names go into the list before the archive is put in place: a
        // list that fails leaves the archive as it was.
        pack::BeforeRename addNames;
        if (!listPath->empty())
            addNames = [&] {
                return addTreeNames(filesWritten(update), root, *listPath, diagnostics, &namesAdded);
            };
        const pack::KeptArchive kept{&archive.file, archivePath};
        if (!writePackedArchive(update.tree, archivePath, options.noProgress, {}, &kept,
                                options.jobs, diagnostics, addNames))
            return done();
    }
    OutputBuffer out;
    if (options.verbose) showChanges(out, update, root);
    finishOutput(out, diagnostics);
    report::note(diagnostics, summaryOf(update) +
                                  (namesAdded > 0 ? ", " + namesAddedText(namesAdded, *listPath) : "") +
                                  (options.dryRun ? " (dry run: nothing written)" : ""));
    return done();
}

}  // namespace vrkcli
