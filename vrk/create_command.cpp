// vrk create ARCHIVE DIR: packs every file below DIR into ARCHIVE as
// vrkpack packs archive.vrk.out, written beside ARCHIVE under a temporary
// name and renamed into place when whole; then adds the names of the packed
// tree to the name list beside it. Silent on success but for warnings;
// with -v, the files packed and a last line naming the list extended.
#include "pack/source_tree.h"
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

namespace vrkcli {

using platform::displayText;

namespace {

struct CreateOptions {
    std::string archive, directory;
    PackedNamesOptions names;
    std::vector<std::string> exclude;
    unsigned jobs = 1;
    bool verbose = false, force = false, noProgress = false, excludeBackups = false;
};

// "vrk create game.vrk.out new.vrk": the tree given where the archive goes.
// Said before anything else, rather than pointing to update or --force.
bool argumentsInOrder(const std::u16string& archive, const std::u16string& root,
                      report::Diagnostics& diagnostics) {
    if (!platform::isDirectory(archive) || platform::isDirectory(root)) return true;
    report::fail(diagnostics, displayText(archive) + " is a directory and " + displayText(root) +
                                  " is not: the archive comes first, the tree second (vrk create " +
                                  displayText(root) + " " + displayText(archive) +
                                  "); nothing written");
    return false;
}

// An archive already there is replaced only when asked: writing a whole new
// archive where one file was meant to change it must not happen by accident.
bool mayWriteArchive(const std::u16string& archive, const std::u16string& root, bool force,
                     report::Diagnostics& diagnostics) {
    if (force) return true;
    // Links followed: a link to nothing holds no archive to lose, and the
    // archive is written where it leads.
    auto replaced = platform::linkTargetPath(archive);
    if (!replaced) {
        report::fail(diagnostics, displayText(archive) + ": " + platform::describe(replaced.error()) +
                                      "; nothing written");
        return false;
    }
    auto exists = platform::pathExists(replaced.value());
    if (!exists) {
        report::fail(diagnostics, displayText(archive) + ": " + platform::describe(exists.error()) +
                                      "; nothing written");
        return false;
    }
    if (!exists.value()) return true;
    report::fail(diagnostics, displayText(archive) + " exists; nothing written: vrk update " +
                                  displayText(archive) + " " + displayText(root) +
                                  " replaces the entries of the files in " + displayText(root) +
                                  ", --force writes a new archive in its place");
    return false;
}

}  // namespace

int runCreate(const Invocation& invocation) {
    CommandParser parser(invocation);
    CreateOptions options;
    parser.addOption("ARCHIVE", options.archive, "the archive to write").required().typeName("");
    parser.addOption("DIR", options.directory, "the directory whose files are packed")
        .required()
        .typeName("");
    parser.addFlag("-v,--verbose", options.verbose,
                   "print the path of each file below DIR as it is packed");
    parser.addFlag("-f,--force", options.force, "replace ARCHIVE when it exists");
    addPackedNamesOptions(parser, options.names,
                          "add the tree's names to FILE (default: names.txt beside the archive)");
    addExcludeOption(parser, options.exclude);
    addExcludeBackupsOption(parser, options.excludeBackups);
    addJobsOption(parser, options.jobs);
    parser.addFlag("--no-progress", options.noProgress, "show no progress line");
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string archive = argumentText(options.archive);
    const std::u16string root = withoutTrailingSeparators(argumentText(options.directory));
    if (!argumentsInOrder(archive, root, diagnostics)) return 1;
    ArchiveLock lock;
    if (!lockArchive(lock, archive, diagnostics)) return 1;
    if (!mayWriteArchive(archive, root, options.force, diagnostics)) return 1;
    const auto listPath = packedNamesList(archive, options.names, diagnostics);
    if (!listPath || !mayWriteNameList(*listPath, diagnostics)) return 1;

    auto tree = walkPackedTree(archive, root, options.exclude, diagnostics,
                               {.excludeBackups = options.excludeBackups});
    if (!tree) return 1;
    warnOfFlatNames(*tree, root, diagnostics);
    warnOfEditorLeftovers(*tree, nullptr, diagnostics);
    OutputBuffer output;
    const bool interactive = platform::standardErrorIsTerminal();
    pack::FileWritten written;
    if (options.verbose)
        written = [&](const pack::SourceFile& file) {
            put(output, displayText(pack::pathBelowRoot(file, root)) + "\n");
            if (interactive) flushOutput(output);  // in order with the progress line
        };
    // The names go into the list before the archive is put in place: a
    // list that fails leaves the archive as it was.
    std::size_t namesAdded = 0;
    pack::BeforeRename addNames;
    if (!listPath->empty())
        addNames = [&] { return addTreeNames(*tree, root, *listPath, diagnostics, &namesAdded); };
    const bool wrote = writePackedArchive(*tree, archive, options.noProgress, written, nullptr,
                                          options.jobs, diagnostics, addNames);
    finishOutput(output, diagnostics);
    if (!wrote) return 1;
    if (options.verbose && namesAdded > 0)
        report::note(diagnostics, namesAddedText(namesAdded, *listPath));
    return diagnostics.failed ? 1 : 0;
}

}  // namespace vrkcli
