// vrkunpack: extracts archive.vrk into the tree archive.vrk.out, naming
// entries from names.txt beside the program; any argument writes every
// file flat into the tree's root.
#include <string>

#include "parallel/ordered_work.h"
#include "platform/platform.h"
#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/extraction.h"
#include "unpack/name_sources.h"

namespace {

using namespace unpack;

constexpr std::u16string_view kArchiveName = u"archive.vrk";
constexpr std::u16string_view kOutputRoot = u"archive.vrk.out";
constexpr std::u16string_view kListName = u"names.txt";
constexpr int kExitCannotOpen = 23;

void reportArchiveFailure(report::Diagnostics& diagnostics, const ArchiveFailure& failure) {
    const bool damaged = failure.kind == ArchiveFailure::Kind::Damaged;
    report::fail(diagnostics,
                 describeFailure(kArchiveName, failure) + (damaged ? "; nothing extracted" : ""));
}

bool isThere(std::u16string_view path) {
    auto exists = platform::pathExists(path);
    return exists && exists.value();
}

// A list in the working directory is easily taken for the one read: say
// where the list is looked for when it is only there.
void warnOfListElsewhere(std::u16string_view listPath, report::Diagnostics& diagnostics) {
    if (listPath == kListName || isThere(listPath) || !isThere(kListName)) return;
    report::note(diagnostics, "warning: names.txt in the working directory is not read: the "
                              "list is read from beside the program, as " +
                                  platform::displayText(listPath));
}

}  // namespace

int programMain(std::span<const std::u16string> args) {
    report::Diagnostics diagnostics{"vrkunpack"};
    auto opened = openArchive(kArchiveName);
    if (!opened) {
        reportArchiveFailure(diagnostics, opened.error());
        if (opened.error().kind != ArchiveFailure::Kind::CannotOpen) return 1;
        (void)platform::writeStdout("can't open archive.vrk\n");  // the exit status says it too
        return kExitCannotOpen;
    }
    ArchiveInput& archive = opened.value();

    // The list is read once the table is known, for the names it can use.
    auto wanted = hashesOfArchive(archive);
    if (!wanted) {
        reportArchiveFailure(diagnostics, wanted.error());
        return 1;
    }
    NameTable names;
    const NameListSource list{platform::nameListPath(args.empty() ? u"" : args[0]),
                              std::u16string(kListName)};
    warnOfListElsewhere(list.path, diagnostics);
    loadNameLists(names, {&list, 1}, wanted.value(), diagnostics);

    ExtractionRun run{.archive = archive,
                      .names = names,
                      .diagnostics = diagnostics,
                      .flat = args.size() > 1,
                      .jobs = parallel::processorCount(),
                      .tree = outputTreeAt(std::u16string(kOutputRoot))};
    const ExtractionEnd end = extractEntries(
        run, [](std::uint32_t, const vrk::EntryFields&) { return true; },
        [](std::uint32_t, const vrk::EntryFields&, const EntryOutcome&) {});
    if (end.tableFailure) reportArchiveFailure(diagnostics, *end.tableFailure);
    finishExtraction(run);
    closeArchive(archive);
    return diagnostics.failed ? 1 : 0;
}
