/*
 * The steps shared by commands that write an archive from a tree: options, the path of the name
 * list, the walk, the warnings and the writing. packedNamesList and walkPackedTree make their
 * checks before anything is written, and return nullopt once the error has been reported. The tree
 * from the walk can go to the warnings and to writePackedArchive, which also takes a tree made in
 * another way, as runRemove does with the one its edit planned.
 */
#include "vrk/tree_packing.h"

#include "pack/archive_layout.h"
#include "pack/tree_warnings.h"
#include "platform/platform.h"
#include "report/progress.h"
#include "unpack/name_sources.h"
#include "vrk/command_line.h"
#include "vrk/entry_patterns.h"
#include "vrk/output_targets.h"
#include "vrk/paths.h"

namespace vrkcli {

using platform::displayText;

// Gathers the patterns as typed; walkPackedTree turns them into the selection that the walk
// consults.
void addExcludeOption(CommandParser& parser, std::vector<std::string>& patterns) {
    parser
        .addOption("--exclude", patterns,
                   "leave out the files and directories PATTERN selects (as a .gitignore line); "
                   "may be given again")
        .typeName("PATTERN");
}

// The option's spelling is repeated in the advice warnOfEditorLeftovers gives, so the two have to
// change together.
void addExcludeBackupsOption(CommandParser& parser, bool& excludeBackups) {
    parser.addFlag("--exclude-backups", excludeBackups,
                   "leave out files that look like editors' leftovers: name~, .name.swp, #name#, .#name");
}

void addPackedNamesOptions(CommandParser& parser, PackedNamesOptions& options,
                           std::string description) {
    const OptionHandle names =
        parser.addOption("--names", options.list, std::move(description)).typeName("FILE");
    parser.addFlag("--no-names", options.none, "write no name list").excludes(names);
}

// An empty path and nullopt mean different things: the first that no list is wanted, which
// mayWriteNameList lets pass, the second that the paths clash and the command has to stop. Without
// --names the list is names.txt beside the archive.
std::optional<std::u16string> packedNamesList(const std::u16string& archive,
                                              const PackedNamesOptions& options,
                                              report::Diagnostics& diagnostics) {
    if (options.none) return std::u16string();
    const std::u16string list =
        options.list.empty() ? unpack::pathBeside(archive, u"names.txt") : argumentText(options.list);
    // The list is read before it is replaced; it must not be the archive.
    const RunFile outputs[] = {{archive, "the archive"}, {list, "the name list"}};
    if (!refuseClashes({}, outputs, diagnostics)) return std::nullopt;
    return list;
}

namespace {

// What the tree must not hold, so that the archive is never packed into
// itself: the directory that holds it as it is given, the one a link there
// leads into, and the archive itself under any other name. False, with the
// error, when one cannot be examined.
bool forbidArchive(pack::WalkOptions& options, const std::u16string& archive,
                   report::Diagnostics& diagnostics) {
    const auto failed = [&](const std::u16string& path, platform::SysError error) {
        report::fail(diagnostics,
                     displayText(path) + ": " + platform::describe(error) + "; nothing written");
        return false;
    };
    // For an archive given as a bare file name this is ".", so the current directory is the one
    // examined.
    const std::u16string archiveDirectory = directoryOf(archive);
    auto forbidden = platform::identifyDirectory(archiveDirectory);
    if (!forbidden) return failed(archiveDirectory, forbidden.error());
    options.forbiddenDirectory = forbidden.value();
    auto replaced = platform::linkTargetPath(archive);
    if (!replaced) return failed(archive, replaced.error());
    // An unchanged path means there is no second directory to forbid, and forbiddenTargetDirectory
    // keeps its default. Otherwise both directories are forbidden, the one holding the link and
    // the one holding what it leads to.
    if (replaced.value() != archive) {
        const std::u16string targetDirectory = directoryOf(replaced.value());
        auto target = platform::identifyDirectory(targetDirectory);
        if (!target) return failed(targetDirectory, target.error());
        options.forbiddenTargetDirectory = target.value();
    }
    auto target = platform::pathTarget(archive);
    // From here on a failed lookup no longer ends the run, unlike those above: it only leaves the
    // check for the file itself unset, while the directories stay forbidden.
    if (!target || !target.value().file.known || target.value().writtenInPlace) return true;
    auto opened = platform::openRegularForRead(archive);
    if (!opened) return true;  // no data to meet again
    auto size = platform::regularFileSize(opened.value());
    // Closed before the size is looked at, so that both ways out leave no file open.
    platform::closeFile(opened.value());
    if (!size) return true;
    // Identity and size are set together, at the very end, so the walk never gets one without the
    // other.
    options.forbiddenFile = target.value().file;
    options.forbiddenFileSize = size.value();
    return true;
}

}  // namespace

std::optional<pack::SourceTree> walkPackedTree(const std::u16string& archive,
                                               const std::u16string& root,
                                               const std::vector<std::string>& exclude,
                                               report::Diagnostics& diagnostics,
                                               const WalkedParts& chosen) {
    // Has to live until the walk is over, since walkOptions only points to it.
    pattern::Selection excluded = entrySelectionOf(exclude);
    pack::SourceTree tree;
    pack::WalkOptions walkOptions;
    walkOptions.root = root;
    walkOptions.rootRequired = true;
    walkOptions.skipLinksToNothing = true;
    walkOptions.exclude = &excluded;
    walkOptions.parts = chosen.parts;
    walkOptions.leaveOutEditorLeftovers = chosen.excludeBackups;
    // Comes before the walk, which reads the forbidden directories and file from walkOptions and
    // reports meeting them as the two kinds of failure told apart below.
    if (!forbidArchive(walkOptions, archive, diagnostics)) return std::nullopt;
    if (auto walked = pack::walkSourceTree(tree, walkOptions, diagnostics); !walked) {
        const pack::WalkFailure& failure = walked.error();
        // For a forbidden file the text adds the path where the walk met it, since that can be a
        // different name from the one given for the archive.
        std::string text;
        if (failure.kind == pack::WalkFailure::Kind::HoldsForbiddenDirectory)
            text = displayText(archive) + " lies inside " + displayText(root);
        else if (failure.kind == pack::WalkFailure::Kind::HoldsForbiddenFile)
            text = displayText(archive) + " lies inside " + displayText(root) + " (as " +
                   displayText(failure.path) + ")";
        else
            text = pack::describeWalkFailure(failure);
        report::fail(diagnostics, text + "; nothing written");
        return std::nullopt;
    }
    return tree;
}

// pack looks for the names; added here is only the advice, which speaks of a command and an option
// that belong to the command line.
void warnOfFlatNames(const pack::SourceTree& tree, const std::u16string& root,
                     report::Diagnostics& diagnostics) {
    pack::warnOfFlatNames(tree, root, "vrk extract without --flat gives a tree that packs back",
                          diagnostics);
}

void warnOfEditorLeftovers(const pack::SourceTree& tree, const std::vector<std::size_t>* added,
                           report::Diagnostics& diagnostics) {
    pack::warnOfEditorLeftovers(tree, added, "--exclude-backups leaves such files out", diagnostics);
}

// The singular is for exactly one: "1 name added to names.txt", but "0 names" and "2 names".
std::string namesAddedText(std::size_t count, std::u16string_view list) {
    return std::to_string(count) + (count == 1 ? " name" : " names") + " added to " +
           displayText(list);
}

bool writePackedArchive(pack::SourceTree& tree, const std::u16string& archive, bool noProgress,
                        const pack::FileWritten& written, const pack::KeptArchive* kept,
                        unsigned jobs, report::Diagnostics& diagnostics,
                        const pack::BeforeRename& beforeRename) {
    // Laying out comes first: a tree that does not fit is refused before writing starts, and the
    // totals for the progress line are taken from the tree after it.
    if (!pack::layOutArchive(tree, diagnostics)) return false;
    const bool showProgress = platform::standardErrorIsTerminal() && !noProgress;
    report::ProgressLine progress =
        report::startProgress(showProgress, "packing", tree.table.size(), tree.dataBytes);
    // diagnostics now points to a local variable. The pointer is taken back after the write, and a
    // return added in between would leave it dangling.
    if (showProgress) diagnostics.progress = &progress;
    auto result = pack::writeArchive(
        tree, archive,
        [&](const pack::SourceFile& file) {
            // The callback may be empty, as it is when runRemove calls; the progress advances for
            // the file either way.
            if (written) {
                // Each line at once while a progress line shares the terminal.
                if (showProgress) report::clearProgress(progress);
                written(file);
            }
            report::advanceProgress(progress, 1, file.size);
        },
        kept, jobs, beforeRename);
    // Cleared before a failure is reported, so that the error does not land on the same terminal
    // line as the progress.
    report::clearProgress(progress);
    diagnostics.progress = nullptr;
    if (!result) {
        report::fail(diagnostics, result.error() + "; nothing written");
        return false;
    }
    return true;
}

}  // namespace vrkcli
