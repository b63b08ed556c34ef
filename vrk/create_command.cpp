// vrk create ARCHIVE DIR: packs every file below DIR into ARCHIVE as
// vrkpack packs archive.vrk.out, written beside ARCHIVE under a temporary
// name and renamed into place when whole.
#include "pack/archive_layout.h"
#include "pack/archive_writer.h"
#include "pack/source_tree.h"
#include "platform/platform.h"
#include "report/progress.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/output_buffer.h"
#include "vrk/paths.h"

namespace vrkcli {

using platform::displayText;

int runCreate(const Invocation& invocation) {
    CLI::App app;
    describeCommand(app, invocation.command);
    std::string archiveArgument, directoryArgument;
    bool verbose = false, noProgress = false;
    app.add_option("ARCHIVE", archiveArgument, "the archive to write; replaced when it exists")
        ->required()
        ->type_name("");
    app.add_option("DIR", directoryArgument, "the directory whose files are packed")
        ->required()
        ->type_name("");
    app.add_flag("-v,--verbose", verbose, "print each file's path as it is packed");
    app.add_flag("--no-progress", noProgress, "show no progress line");
    if (auto ended = parseCommandLine(app, invocation)) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string archive = argumentText(archiveArgument);
    const std::u16string root = withoutTrailingSeparators(argumentText(directoryArgument));

    // The archive's own directory must not be part of the tree: the
    // archive would be packed into itself.
    const std::u16string archiveDirectory = directoryOf(archive);
    auto forbidden = platform::identifyDirectory(archiveDirectory);
    if (!forbidden) {
        report::fail(diagnostics, displayText(archiveDirectory) + ": " +
                                      platform::describe(forbidden.error()) + "; nothing written");
        return 1;
    }
    pack::SourceTree tree;
    const pack::WalkOptions walkOptions{.root = root,
                                        .forbiddenDirectory = forbidden.value(),
                                        .rootRequired = true};
    if (auto walked = pack::walkSourceTree(tree, walkOptions, diagnostics); !walked) {
        const bool inside = walked.error().kind == pack::WalkFailure::Kind::HoldsForbiddenDirectory;
        report::fail(diagnostics, (inside ? displayText(archive) + " lies inside " + displayText(root)
                                          : pack::describeWalkFailure(walked.error())) +
                                      "; nothing written");
        return 1;
    }
    if (tree.table.empty()) {
        report::note(diagnostics, displayText(root) + " holds no files; no archive written");
        return 0;
    }

    if (!pack::layOutArchive(tree, diagnostics)) return 1;

    const bool showProgress = platform::standardErrorIsTerminal() && !noProgress;
    report::ProgressLine progress =
        report::startProgress(showProgress, "packing", tree.files.size(), tree.dataBytes);
    if (showProgress) diagnostics.progress = &progress;
    OutputBuffer out;
    auto written = pack::writeArchive(tree, archive, [&](const pack::SourceFile& file) {
        if (verbose) {
            report::clearProgress(progress);
            put(out, displayText(file.path) + "\n");
            flushOutput(out);
        }
        report::advanceProgress(progress, 1, file.size);
    });
    report::clearProgress(progress);
    if (!finishOutput(out, diagnostics)) return 1;
    if (!written) {
        report::fail(diagnostics, written.error() + "; nothing written");
        return 1;
    }
    return 0;
}

}  // namespace vrkcli
