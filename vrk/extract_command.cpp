// vrk extract ARCHIVE [PATTERN...]: writes the entries whose listed paths
// a pattern selects (all without patterns) into a tree, or their data to
// standard output. Only the table and the chosen entries' data are read.
#include "platform/platform.h"
#include "report/progress.h"
#include "unpack/extraction.h"
#include "vrk/archive_names.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/entry_patterns.h"
#include "vrk/jobs_option.h"
#include "vrk/output_buffer.h"
#include "vrk/paths.h"

namespace vrkcli {

namespace {

using unpack::ArchiveInput;
using unpack::NameTable;

// The parser writes into these fields by reference, so the values here are what an option that is
// not given leaves.
struct ExtractOptions {
    std::string archive;
    std::vector<std::string> patterns;
    // Empty stands for not given; the root is then named after the archive.
    std::string directory;
    bool flat = false;
    bool toStdout = false;
    bool verbose = false;
    bool keepOldFiles = false;
    bool overwrite = false;
    bool unnamed = false;
    bool noProgress = false;
    unsigned jobs = 1;
    NameOptions names;
};

// The entries and bytes a run will extract, for the progress line; which
// entries those are goes to chosen (by index), so that the run does not
// match them again.
report::ProgressLine startCountedProgress(bool enabled, const ArchiveInput& archive,
                                          const NameTable& names, pattern::Selection& selection,
                                          bool unnamedOnly, std::vector<bool>& chosen) {
    std::uint64_t entries = 0, bytes = 0;
    // When no progress line is shown, nothing is counted and chosen stays empty, which tells the
    // run to test each entry itself.
    if (enabled) {
        chosen.assign(archive.entryCount, false);
        auto read = unpack::forEachEntry(archive, [&](std::uint32_t index,
                                                      const vrk::EntryFields& entry) {
            // The unnamed test comes first, so a pattern is matched only against entries that pass
            // it. With --unnamed, a pattern that selects nothing but wholly named entries
            // therefore counts as having chosen nothing.
            if (choosesUnnamed(unnamedOnly, names, entry) && choosesEntry(selection, names, entry)) {
                chosen[index] = true;
                ++entries;
                bytes += entry.size;
            }
            return true;
        });
        // A table that fails halfway leaves the later flags false, and the run would take those
        // entries for not chosen. Emptied, chosen makes the run test every entry afresh; the
        // totals keep what was counted up to the failure.
        if (!read) chosen.clear();  // the run reads the table again and says why
    }
    return report::startProgress(enabled, "extracting", entries, bytes);
}

// Copies the entry's data to standard output and reports what went wrong.
// False when standard output itself failed: nothing more can go there.
bool writeToStdout(const ArchiveInput& archive, const NameTable& names,
                   unpack::ArchiveWindow& window, report::Diagnostics& diagnostics,
                   std::uint32_t index, const vrk::EntryFields& entry) {
    std::optional<unpack::EntryCopyFailure> failure;
    // An entry whose data would not fit in the archive file is never copied. Its failure carries
    // no write error, so it counts against this entry alone and the run goes on.
    if (!vrk::entryDataFits(entry, archive.fileBytes))
        failure = unpack::EntryCopyFailure{unpack::dataPastEndText(archive, entry), std::nullopt};
    else
        failure = unpack::copyEntryData(archive, window, entry, platform::standardOutputFile());
    // Only a write error ends the run; any other failure is reported below with the entry's label,
    // and true is returned so that the next entry is tried.
    if (failure && failure->writeError) {
        report::failStandardOutput(diagnostics, *failure->writeError);
        return false;
    }
    if (failure)
        report::fail(diagnostics, unpack::entryLabel(index, unpack::listedPathOf(names, entry)) +
                                      ": " + failure->text + "; not extracted");
    return true;
}

// -v's line for a file written: its path below the root. Interactive (standard
// error a terminal, standard output most likely too), each line goes out at
// once, in order with the messages and clear of the progress line.
void showWritten(OutputBuffer& out, report::ProgressLine& progress, std::u16string_view path,
                 bool interactive) {
    put(out, platform::displayText(path));
    put(out, "\n");
    if (interactive) {
        report::clearProgress(progress);
        flushOutput(out);
    }
}

// The one line for files left because they differ from their entries.
std::string differentText(std::uint64_t count, std::u16string_view first) {
    // Called only with a count above zero. A count of 1 gives the path alone; a count of 3 gives
    // "3 files differ from their entries" and names just the first.
    const std::string path = platform::displayText(first);
    if (count == 1)
        return path + " differs from its entry and was left as it is; --overwrite replaces it";
    return std::to_string(count) + " files differ from their entries and were left as they are, " +
           "the first " + path + "; --overwrite replaces them";
}

// -k's one warning for all the files it left.
std::string keptText(std::uint64_t kept) {
    if (kept == 1) return "1 file already existed and was kept; its entry was not extracted";
    return std::to_string(kept) +
           " files already existed and were kept; their entries were not extracted";
}

// The parser refuses -k together with --overwrite, so the order of the two tests decides nothing.
// With neither, existing files are compared with their entries.
unpack::ExistingFiles existingFilesOf(const ExtractOptions& options) {
    if (options.keepOldFiles) return unpack::ExistingFiles::Keep;
    if (options.overwrite) return unpack::ExistingFiles::Replace;
    return unpack::ExistingFiles::Compare;
}

}  // namespace

// Parses the options, opens the archive, counts the chosen entries if a progress line is shown,
// then either copies data to standard output or extracts into a tree. Failures of single entries
// are collected in the diagnostics instead of ending the run, so the exit status is known only at
// the end.
int runExtract(const Invocation& invocation) {
    CommandParser parser(invocation);
    ExtractOptions options;
    parser.addOption("ARCHIVE", options.archive, "the archive to extract").required().typeName("");
    addPatternArguments(parser, options.patterns,
                        "extract only the entries whose listed path a pattern selects, as in "
                        ".gitignore: * and ? within a component, ** across components, a "
                        "directory for everything below it, ASCII case ignored");
    // The handle is kept because options added further down name it in their excludes; an option
    // has to be added before another can exclude it.
    OptionHandle directory = parser.addOption(
        "-C,--directory", options.directory,
        "extract into DIR, created with its parents (default: the archive's name plus .out)");
    directory.typeName("DIR");
    OptionHandle flat =
        parser.addFlag("--flat", options.flat, "write every file into DIR itself, / turned into %");
    OptionHandle toStdout =
        parser.addFlag("-O,--to-stdout", options.toStdout,
                       "write the entries' data to standard output and create nothing")
            .excludes(directory)
            .excludes(flat);
    parser.addFlag("-v,--verbose", options.verbose,
                   "print the path of each file written, below DIR, on standard output")
        .excludes(toStdout);
    OptionHandle keep = parser.addFlag("-k,--keep-old-files", options.keepOldFiles,
                                       "leave every file that already exists in DIR as it is");
    keep.excludes(toStdout);
    parser
        .addFlag("--overwrite", options.overwrite,
                 "replace every file that already exists in DIR (by default one that differs "
                 "from its entry is left, named, and the run fails)")
        .excludes(toStdout)
        .excludes(keep);
    parser.addFlag("--unnamed", options.unnamed,
                   "extract only entries whose path shows a hex name (with patterns: those of them "
                   "a pattern selects)");
    addNameOptions(parser, options.names);
    addJobsOption(parser, options.jobs);
    parser.addFlag("--no-progress", options.noProgress, "show no progress line");
    // A value here is the exit status of a run that ends at the command line, before the archive
    // is opened.
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string archivePath = argumentText(options.archive);
    auto named = openNamedArchive(archivePath, options.names, diagnostics);
    if (!named) return 1;
    // Refers into named, which has to stay in place until the archive is closed at the end.
    const ArchiveInput& archive = named->archive;
    pattern::Selection selection = entrySelectionOf(options.patterns);

    const bool interactive = platform::standardErrorIsTerminal();
    const bool showProgress = interactive && !options.noProgress;
    std::vector<bool> chosen;  // by the count for the progress line, if there is one
    report::ProgressLine progress =
        startCountedProgress(showProgress, archive, named->names, selection, options.unnamed,
                             chosen);
    // The diagnostics keep the address of this local line, so it must stay alive as long as
    // messages are reported through them.
    if (showProgress) diagnostics.progress = &progress;

    // Without -C, game.vrk gives the root game.vrk.out. Only the file name is used, so the tree
    // goes into the current directory and not beside the archive.
    const std::u16string root = options.directory.empty()
                                    ? fileNameOf(archivePath) + u".out"
                                    : withoutTrailingSeparators(argumentText(options.directory));
    // The run holds the table, names and diagnostics for both ways of extracting; the standard
    // output branch uses its window for every entry. With -k hex copies are not removed either,
    // since that option leaves existing files alone.
    unpack::ExtractionRun run{.archive = archive,
                              .names = named->names,
                              .diagnostics = diagnostics,
                              .flat = options.flat,
                              .jobs = options.jobs,
                              .tree = unpack::outputTreeAt(root, existingFilesOf(options)),
                              .removeHexCopies = !options.keepOldFiles};
    // Takes the answer from the count when there was one, else makes the same two tests in the
    // same order. Either way each pattern has been matched by the time unmatched ones are
    // reported.
    const auto chooses = [&](std::uint32_t index, const vrk::EntryFields& entry) {
        // The conversion is needed because vector<bool> hands back a proxy object, while both
        // returns of the lambda must have the type bool.
        if (!chosen.empty()) return bool(chosen[index]);
        return choosesUnnamed(options.unnamed, named->names, entry) &&
               choosesEntry(selection, named->names, entry);
    };
    OutputBuffer out;  // -v's lines
    std::uint64_t kept = 0;
    std::uint64_t different = 0;
    std::u16string firstDifferent;
    bool rootFailed = false;
    bool outputBroken = false;
    std::optional<unpack::ArchiveFailure> tableFailure;
    if (options.toStdout) {
        auto read = unpack::forEachEntry(archive, [&](std::uint32_t index,
                                                      const vrk::EntryFields& entry) {
            if (!chooses(index, entry)) return true;
            outputBroken =
                !writeToStdout(archive, named->names, run.window, diagnostics, index, entry);
            // Returning false stops the walk over the table; an entry that is not chosen returns
            // true above and is merely passed over.
            if (outputBroken) return false;
            // Reached also when the entry's own data failed, so that the line still arrives at the
            // counted total.
            report::advanceProgress(progress, 1, entry.size);
            return true;
        });
        if (!read) tableFailure = read.error();
    } else {
        const unpack::ExtractionEnd end = unpack::extractEntries(
            run, chooses,
            [&](std::uint32_t, const vrk::EntryFields& entry, const unpack::EntryOutcome& outcome) {
                if (outcome.kind == unpack::EntryOutcome::Kind::Kept) ++kept;
                // The count goes up for each differing file, but the comparison holds only while
                // it was still 0. With three such files it sees 0, 1 and 2, and only the first
                // path is remembered.
                if (outcome.kind == unpack::EntryOutcome::Kind::Different && different++ == 0)
                    firstDifferent = unpack::pathBelow(root, outcome.path);
                if (options.verbose && outcome.kind == unpack::EntryOutcome::Kind::Written)
                    showWritten(out, progress, outcome.path, interactive);
                // Advances for every outcome, kept and differing files included, because the total
                // was counted before anything was known about existing files.
                report::advanceProgress(progress, 1, entry.size);
            });
        rootFailed = end.rootFailed;
        tableFailure = end.tableFailure;
    }
    // Both branches leave a table failure here, so it is reported in one place, after the entries
    // that could be read were handled.
    if (tableFailure)
        report::fail(diagnostics, unpack::describeFailure(archive.path, *tableFailure));
    // A write error may show only when the file is flushed. If output had already failed, that was
    // reported when it happened and is not said twice.
    if (options.toStdout && !outputBroken)
        if (auto flushed = platform::flushStandardOutputFile(); !flushed)
            report::failStandardOutput(diagnostics, flushed.error());
    unpack::finishExtraction(run);
    // The line is cleared before the remaining output and the summaries, which would otherwise
    // land on it.
    report::clearProgress(progress);
    if (!outputBroken) finishOutput(out, diagnostics);
    // Kept files are only noted, since -k asked for them to be left, while differing files count
    // as a failure: the same existing file can end in status 0 with -k and in 1 without it.
    if (kept > 0) report::note(diagnostics, keptText(kept));
    if (different > 0) report::fail(diagnostics, differentText(different, firstDifferent));

    // Without a root, or with standard output gone, the entries were not all
    // tried: no pattern was shown to choose nothing.
    if (!rootFailed && !outputBroken)
        reportUnmatchedPatterns(selection, listedPathsOf(archive, named->names, options.unnamed), diagnostics);
    // Closed last, because the report on unmatched patterns may walk the archive's table once
    // more.
    unpack::closeArchive(named->archive);
    return diagnostics.failed ? 1 : 0;
}

}  // namespace vrkcli
