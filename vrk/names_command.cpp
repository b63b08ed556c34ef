// vrk names ARCHIVE: finds names for the hashes no list names in the
// strings of the archive's own data (and of files to scan), proves them
// against the entries' pairs of hashes, and writes name-list lines for the
// newly named hashes; guesses go to a file of their own.
#include "check/allocation.h"
#include "names/explain.h"
#include "names/guess.h"
#include "names/name_finder.h"
#include "platform/platform.h"
#include "report/progress.h"
#include "vrk/archive_names.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/jobs_option.h"
#include "vrk/name_search.h"
#include "vrk/output_targets.h"

namespace vrkcli {

namespace {

// An empty output, guesses or explain stands for an option not given, which the code below tests
// with empty() or through the guess flag.
struct NamesOptions {
    std::string archive;
    NameOptions names;
    std::vector<std::string> scans;
    std::string output;
    bool merge = false;
    bool guess = false;
    std::string guesses;
    std::string explain;
    std::uint64_t guessBudget = names::kDefaultGuessBudget;
    bool noProgress = false;
    unsigned jobs = 1;
};

// A failure is told through diagnostics alone: an empty result may also come from an archive
// without entries, so the caller has to look at diagnostics.failed.
std::vector<names::EntryHashes> entryHashesOf(const unpack::ArchiveInput& archive,
                                              report::Diagnostics& diagnostics) {
    std::vector<names::EntryHashes> entries;
    entries.reserve(archive.entryCount);
    auto read = unpack::forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
        entries.push_back({entry.dirHash, entry.nameHash});
        return true;
    });
    if (!read) {
        report::fail(diagnostics, unpack::describeFailure(archive.path, read.error()));
        // The pairs read before the failure are dropped, so that part of a table is not taken for
        // the whole.
        entries.clear();
    }
    return entries;
}

// What the run reads; with --merge, the lists it extends may be replaced
// by its output.
std::vector<RunFile> runInputs(const std::u16string& archivePath, const NamesOptions& options) {
    // refuseClashes names the first input that clashes, so the order here decides whether a path
    // given twice is called the archive, a --scan file or the name list.
    std::vector<RunFile> inputs = {{archivePath, "the archive"}};
    for (const std::string& scan : options.scans) inputs.push_back({argumentText(scan), "--scan file"});
    for (const unpack::NameListSource& list : nameListSources(archivePath, options.names))
        inputs.push_back({list.path, "the name list", options.merge});
    return inputs;
}

// Standard output is not listed, having no path to compare. When two of these clash, the message
// names the later one first: "--guesses ... is -o ...".
std::vector<RunFile> runOutputs(const NamesOptions& options) {
    std::vector<RunFile> outputs;
    if (!options.output.empty()) outputs.push_back({argumentText(options.output), "-o"});
    if (options.guess) outputs.push_back({argumentText(options.guesses), "--guesses"});
    if (!options.explain.empty()) outputs.push_back({argumentText(options.explain), "--explain"});
    return outputs;
}

}  // namespace

// Runs in three stages: refuse bad options and clashing paths, search with the archive open, then
// write the outputs. No output is written before the search has ended well, but the outputs are
// separate files: when --guesses or --explain fails, the list already written stays.
int runNames(const Invocation& invocation) {
    CommandParser parser(invocation);
    NamesOptions options;
    parser.addOption("ARCHIVE", options.archive, "the archive whose hashes to name")
        .required()
        .typeName("");
    addNameOptions(parser, options.names);
    parser.addOption("--scan", options.scans,
                     "search FILE, or the files below a directory, too, such as the program that "
                     "reads the archive; repeatable")
        .typeName("PATH");
    parser.addOption("-o,--output", options.output, "write the lines to FILE, not standard output")
        .typeName("FILE");
    parser.addFlag("--merge", options.merge,
                   "write the lists read first, then the new lines: a list to replace names.txt");
    OptionHandle guess =
        parser.addFlag("--guess", options.guess, "also guess names beyond the evidence");
    OptionHandle guesses =
        parser.addOption("--guesses", options.guesses, "write the guesses to FILE, never elsewhere")
            .typeName("FILE");
    OptionHandle budget =
        parser.addOption("--guess-budget", options.guessBudget,
                         "try at most N candidates when guessing (default: " +
                           std::to_string(names::kDefaultGuessBudget) + ")")
            .typeName("N");
    parser
        .addOption("--explain", options.explain,
                   "write to FILE where each name written and each guess came from: its hash, "
                   "kind of evidence, source and the entries it names")
        .typeName("FILE");
    // --guess and --guesses are accepted only together, and --guess-budget pulls in both: with
    // --guess-budget 1000 alone, the missing --guess is an error.
    guess.needs(guesses);
    guesses.needs(guess);
    budget.needs(guess);
    addJobsOption(parser, options.jobs);
    parser.addFlag("--no-progress", options.noProgress, "show no progress line");
    // A value means the run ends at the command line, and is its exit status.
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string archivePath = argumentText(options.archive);
    // Done before the archive is opened, so that a clash costs no search.
    if (!refuseClashes(runInputs(archivePath, options), runOutputs(options), diagnostics)) return 1;
    auto named = openNamedArchive(archivePath, options.names, diagnostics);
    if (!named) return 1;
    const unpack::ArchiveInput& archive = named->archive;

    const bool showProgress = platform::standardErrorIsTerminal() && !options.noProgress;
    report::ProgressLine progress =
        report::startProgress(showProgress, "reading", archive.entryCount, archive.fileBytes);
    // Declared outside the lambda because the output stage still needs them: finder for the
    // explanations, losses for the report. Two flags tell the outcomes apart: searched is false
    // when memory ran out, read is false when a source failed.
    names::NameFinder finder;
    names::Findings findings;
    std::optional<names::Guesses> guessed;
    std::vector<SourceLoss> losses;
    bool read = false;
    const bool searched = check::withinMemory([&] {
        names::FinderOptions finderOptions;
        finderOptions.jobs = options.jobs;
        // The callback holds a reference to progress, which is declared before finder and
        // therefore destroyed after it.
        finderOptions.progress = [&](const names::SearchProgress& at) {
            showSearchProgress(progress, at);
        };
        // A failure in entryHashesOf shows only in diagnostics.failed, which is why read starts
        // from that flag below. From there each step is joined with &&, so the first source that
        // fails keeps the later ones from being read.
        finder = names::startFinding(entryHashesOf(archive, diagnostics),
                                     unpack::listedNames(named->names), finderOptions);
        // diagnostics outlives progress, so this pointer has to be null again before the function
        // returns; both ways out of the search reset it.
        if (showProgress) diagnostics.progress = &progress;
        // The evidence the user gives first: the cap on kept strings drops
        // the strings of what comes last.
        read = !diagnostics.failed &&
               feedNameLists(finder, nameListSources(archivePath, options.names), losses,
                             progress, diagnostics);
        for (const std::string& scan : options.scans)
            read = read && feedScan(finder, argumentText(scan), losses, progress, diagnostics);
        read = read && feedArchive(finder, archive, options.jobs, progress, losses, diagnostics);
        // Guessing builds on the findings and so comes second. Without --guess, guessed stays
        // empty, and the output stage takes that as nothing to write.
        if (read) {
            findings = names::findNames(finder);
            if (options.guess)
                guessed = names::guessNames(finder, findings, options.guessBudget);
        }
        report::clearProgress(progress);
        diagnostics.progress = nullptr;
    });
    // Reached whether the search succeeded, a source failed or memory ran out, so one call closes
    // the archive for all three. What follows goes by archivePath.
    unpack::closeArchive(named->archive);
    // Running out of memory leaves the lambda before its last two statements, so the progress line
    // is cleared and detached here instead.
    if (!searched) {
        report::clearProgress(progress);
        diagnostics.progress = nullptr;
        report::fail(diagnostics, outOfMemoryText(archivePath));
        return 1;
    }
    // The source that failed has already reported its error.
    if (!read) return 1;

    std::optional<std::u16string> output;
    // Left without a value, output sends the list to standard output.
    if (!options.output.empty()) output = argumentText(options.output);
    const auto merged = options.merge ? nameListSources(archivePath, options.names)
                                      : std::vector<unpack::NameListSource>{};
    // The list's text is made before the write starts, so warnings about names the code page
    // cannot spell come before any error in writing.
    if (!writeNameList(output, merged, nameListText(findings.named, diagnostics), diagnostics))
        return 1;
    // The report follows the write, so that a list that could not be written is not followed by
    // its figures.
    for (const std::string& line : names::reportLines(findings.report, losses))
        report::note(diagnostics, line);

    // No lists are passed to go before the guesses, so even with --merge this file holds guesses
    // alone.
    if (guessed) {
        const std::u16string destination = argumentText(options.guesses);
        if (!writeNameList(destination, {}, nameListText(guessed->names, diagnostics), diagnostics))
            return 1;
        report::note(diagnostics, names::guessReportLine(*guessed, platform::displayText(destination)));
    }
    // The span only views guessed->names, which lives to the end of the function. Without guessing
    // it is empty, and the file explains the found names alone.
    if (!options.explain.empty()) {
        const std::span<const names::FoundName> guesses =
            guessed ? std::span<const names::FoundName>(guessed->names)
                    : std::span<const names::FoundName>();
        if (!writeNameList(argumentText(options.explain), {},
                           names::explainText(finder, findings.named, guesses), diagnostics))
            return 1;
    }
    // An error that did not end the run early still makes the exit status 1, though the outputs
    // were written.
    return diagnostics.failed ? 1 : 0;
}

}  // namespace vrkcli
