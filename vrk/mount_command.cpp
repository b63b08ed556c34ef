// vrk mount ARCHIVE DIR: the tree vrk extract would write, as a read-only
// folder at DIR, without extracting anything; vrk umount DIR ends it.
#include "mount/archive_mount.h"
#include "mount/tree_index.h"
#include "platform/platform.h"
#include "report/diagnostics.h"
#include "vrk/archive_names.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/paths.h"

namespace vrkcli {

namespace {

// What the parser fills in. The two paths stay as typed until runMount decodes them, and
// fuseOptions gets one element for each -o given.
struct MountOptions {
    std::string archive;
    std::string directory;
    bool foreground = false;
    std::vector<std::string> fuseOptions;
    NameOptions names;
};

// Takes the one form for exactly 1 and the other for all else, 0 included: "1 entry", "3 entries".
// Callers put the verb into the words where it changes with the number, as in "entry has" and
// "entries have".
std::string countText(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// What the folder leaves out or shows otherwise than the lists name it.
void noteIndexCounts(const mount::IndexCounts& counts, std::u16string_view archivePath,
                     report::Diagnostics& diagnostics) {
    // Each kind of departure is noted on its own and only when it occurred, so an archive the tree
    // shows in full mounts without a word.
    if (counts.pastEnd > 0)
        report::note(diagnostics,
                     countText(counts.pastEnd, "entry's data run", "entries' data run") +
                         " past the end of " + platform::displayText(archivePath) +
                         "; left out (vrk check names them)");
    if (counts.refusedNames > 0)
        report::note(diagnostics,
                     countText(counts.refusedNames, "listed name", "listed names") +
                         " would leave the tree or be packed again under another hash; hex "
                         "names stand in (vrk extract names each)");
    if (counts.onHexPath > 0)
        report::note(diagnostics, countText(counts.onHexPath, "entry", "entries") +
                                      " whose paths the tree cannot hold are shown under "
                                      "their hex names, as extract writes them");
    if (counts.unplaced > 0)
        report::note(diagnostics, countText(counts.unplaced, "entry has", "entries have") +
                                      " no place in the tree, not even under hex names; left out");
}

}  // namespace

// Works from the cheapest test to the costliest: whether mounting is possible here, the archive,
// the directory, then the index of the whole tree. From the opening of the archive on, each way
// out has to close it.
int runMount(const Invocation& invocation) {
    CommandParser parser(invocation);
    MountOptions options;
    parser.addOption("ARCHIVE", options.archive, "the archive to show").required().typeName("");
    parser.addOption("DIR", options.directory, "an existing directory to show it at")
        .required()
        .typeName("");
    addNameOptions(parser, options.names);
    parser.addFlag("-f,--foreground", options.foreground,
                   "stay in the foreground until unmounted (or SIGINT, SIGTERM)");
    parser.addOption("-o", options.fuseOptions, "a FUSE mount option such as allow_other; repeatable")
        .typeName("OPTION");
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    // Asked before anything is opened, so there is nothing to close on this way out.
    if (const std::string unavailable = mount::mountUnavailableText(); !unavailable.empty()) {
        report::fail(diagnostics, unavailable);
        return 1;
    }
    const std::u16string archivePath = argumentText(options.archive);
    // "/mnt/game/" and "/mnt/game" mean the same folder; runUnmount trims its argument the same
    // way, so either spelling can end a mount made with the other.
    const std::u16string directory = withoutTrailingSeparators(argumentText(options.directory));
    auto named = openNamedArchive(archivePath, options.names, diagnostics);
    if (!named) return 1;
    if (!platform::isDirectory(directory)) {
        report::fail(diagnostics, platform::displayText(directory) + ": not a directory");
        unpack::closeArchive(named->archive);
        return 1;
    }
    // Filled while the index is built and turned into notes only once that has succeeded.
    mount::IndexCounts counts;
    auto index = mount::buildTreeIndex(named->archive, named->names, counts);
    if (!index) {
        report::fail(diagnostics, unpack::describeFailure(archivePath, index.error()));
        unpack::closeArchive(named->archive);
        return 1;
    }
    noteIndexCounts(counts, archivePath, diagnostics);
    named->names = {};  // the index holds every name it needs

    // serveIndex is handed the archive's open file, so the archive may be closed only after it
    // returns. Its result becomes the exit status directly, and the notes given above do not
    // change it.
    const int status = mount::serveIndex(
        index.value(), named->archive.file,
        {.directory = directory, .foreground = options.foreground, .fuseOptions = options.fuseOptions},
        diagnostics);
    unpack::closeArchive(named->archive);
    return status;
}

// Needs only the folder, not the archive shown there. It makes the same test as runMount first, so
// where mounting is unavailable both commands give the same reason and status 1.
int runUnmount(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::string directory;
    parser.addOption("DIR", directory, "the folder vrk mount shows an archive at")
        .required()
        .typeName("");
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    if (const std::string unavailable = mount::mountUnavailableText(); !unavailable.empty()) {
        report::fail(diagnostics, unavailable);
        return 1;
    }
    return mount::unmountFolder(withoutTrailingSeparators(argumentText(directory)), diagnostics);
}

}  // namespace vrkcli
