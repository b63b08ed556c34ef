/*
 * Turns the search's counters into English text: one progress line while it runs, a list of report
 * lines when it ends, and one line for guesses. The functions only format the numbers they are
 * given and return strings, leaving the printing to the caller. Percentages and decimals go
 * through the small helpers at the top, so that a total of zero never divides.
 */
#include "names/report_text.h"

#include <cstdio>

#include "names/explain.h"

namespace names {

namespace {

std::string percent(std::uint64_t done, std::uint64_t total) {
    // Rounds down, so 100% appears only when done has reached total: 199 of 200 gives 99%. The
    // product is taken before the division, as done / total alone would be 0 until the end; it
    // stays within 64 bits for done up to about 1.8e17.
    return std::to_string(total == 0 ? 0 : done * 100 / total) + "%";
}

std::string share(std::size_t part, std::size_t whole) {
    char text[32];
    // Rounds to one decimal, unlike percent: 1 of 3 gives "33.3%", and 9999 of 10000 already shows
    // "100.0%".
    std::snprintf(text, sizeof text, "%.1f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

std::string namedLine(const char* what, std::size_t before, std::size_t after, std::size_t all) {
    // For "files", 10, 20 and 40 this gives "files named: 10 of 40 (25.0%) before, 20 (50.0%)
    // after". The word "named" follows what directly, so what must read well before it.
    return std::string(what) + " named: " + std::to_string(before) + " of " + std::to_string(all) +
           " (" + share(before, all) + ") before, " + std::to_string(after) + " (" +
           share(after, all) + ") after";
}

std::string decimal(double value) {
    char text[32];
    // Three significant digits, with an exponent for very large or small values: 0.01234 gives
    // "0.0123" and 12345 gives "1.23e+04". An expectation far below 1 thus doesn't shrink to 0.
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

}  // namespace

std::string searchProgressText(const SearchProgress& at) {
    using Step = SearchProgress::Step;
    std::string text;
    // There is no default case: a new Step needs its own case here, or its progress text stays
    // empty.
    switch (at.step) {
        case Step::Indexing:
            text = "searching: reading the strings, " + percent(at.done, at.total);
            break;
        case Step::Joining:
            text = "searching: round " + std::to_string(at.round) + ", joining directories, " +
                   percent(at.done, at.total);
            break;
        case Step::FileNames:
            text = "searching: round " + std::to_string(at.round) + ", file names, " +
                   percent(at.done, at.total);
            break;
        case Step::Guessing:
            // Shows the counts themselves instead of a percentage, and no round.
            text = "guessing: " + std::to_string(at.done) + " of " + std::to_string(at.total) +
                   " candidates";
            break;
    }
    return text;
}


// The first five lines appear in every report, even when their counts are 0. Those after them are
// added only when their condition holds, so a search that hit no limit gives a short report.
std::vector<std::string> reportLines(const FindingReport& report,
                                     std::span<const SourceLoss> losses) {
    std::vector<std::string> lines = {
        namedLine("directories", report.directoriesNamedBefore, report.directoriesNamedAfter,
                  report.directories),
        namedLine("files", report.filesNamedBefore, report.filesNamedAfter, report.files),
        namedLine("entries whose whole path is", report.entriesReadableBefore,
                  report.entriesReadableAfter, report.entries),
        "new names: " + std::to_string(report.verifiedMatches) + " verified, " +
            std::to_string(report.singleMatches) + " single matches (" +
            std::to_string(report.singlesHeldBack) + " more held back); " +
            std::to_string(report.ambiguousHashes) + " hashes ambiguous, none written for them",
        "chance: " + std::to_string(report.directoryCandidatesTested + report.fileCandidatesTested) +
            " candidates tested against the unnamed hashes; " +
            decimal(report.expectedChanceSingles) +
            " chance matches expected among the single matches (" +
            decimal(report.expectedChanceMatches) + " among all candidates)",
    };
    std::string kinds;
    // The map is ordered by NameKind, so the kinds come in the order the enum declares them, Pair
    // first. A kind absent from the map isn't mentioned.
    for (const auto& [kind, count] : report.namedByKind)
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " +
                 std::string(kindName(kind));
    if (!kinds.empty()) lines.push_back("new names by evidence: " + kinds);
    if (report.composedSingles != 0)
        lines.push_back(std::to_string(report.composedSingles) +
                        " directories matched only below folders no string names; not written");
    // When all singles are held back, the line about typed ones would add nothing, hence the else.
    if (report.singlesTooLikelyByChance)
        lines.push_back("no single match written: chance would explain them too often");
    else if (report.typedSinglesTooLikelyByChance)
        lines.push_back("no single match of a word completed by its entry's type written: chance "
                        "would explain them too often");
    if (report.contradictedByType != 0)
        lines.push_back(std::to_string(report.contradictedByType) +
                        " candidate names left out: their extension contradicts their entry's data");
    // Doubling avoids a division: 4 of 10 named brings the advice, 5 of 10 does not, and an
    // archive without directories (0 < 0) stays silent.
    if (2 * (report.directoriesNamedAfter) < report.directories)
        lines.push_back(
            "most directories are still unnamed: games often name folders only in their program; "
            "try --scan with the program that reads the archive, and --names with a list of "
            "folders you know");
    // One line for each element, whatever its count: a source that lost nothing must be left out
    // of losses by the caller.
    for (const SourceLoss& loss : losses)
        lines.push_back("the kept strings reached their cap: " +
                        std::to_string(loss.stringsNotKept) + " strings found in " + loss.shownAs +
                        " were not kept");
    if (report.singleMatchBasesLeftOut != 0)
        lines.push_back(std::to_string(report.singleMatchBasesLeftOut) +
                        " directories of single matches were not searched for names below them: "
                        "the search's limit of work for unconfirmed directories was reached");
    if (report.extensionsLeftOut != 0)
        lines.push_back(std::to_string(report.extensionsLeftOut) +
                        " extensions of names known or found were not tried: too many extensions");
    if (report.templatesLeftOut != 0)
        lines.push_back(std::to_string(report.templatesLeftOut) +
                        " file name templates of the data were not tried: chance would match "
                        "their members too often");
    // Depends on the flag and not on the number of rounds, since a search can also end because a
    // round found nothing more.
    if (report.roundLimitReached)
        lines.push_back("the search stopped after " + std::to_string(report.rounds) +
                        " rounds; another round might have found more");
    return lines;
}

// The number written, the candidates tried and the matches expected by chance are in every line,
// so that a reader can weigh the first against the last. The other clauses appear only when they
// have something to tell.
std::string guessReportLine(const Guesses& guesses, std::string_view destination) {
    std::string line = "guesses: " + std::to_string(guesses.names.size()) + " written to " +
                       std::string(destination) + " from " +
                       std::to_string(guesses.candidatesTested) + " candidates";
    if (guesses.candidatesLeftUntried != 0)
        line += ", " + std::to_string(guesses.candidatesLeftUntried) +
                " more left untried (beyond --guess-budget)";
    line += "; " + decimal(guesses.expectedChanceMatches) + " matches expected by chance alone";
    // Either count brings in the whole clause, so the other may read 0 there.
    if (guesses.contradictedByType != 0 || guesses.chancePatternsDropped != 0)
        line += "; dropped " + std::to_string(guesses.contradictedByType) +
                " of an extension their entry's data contradict and " +
                std::to_string(guesses.chancePatternsDropped) +
                " of chance patterns (numbered series spread over unrelated directories, short "
                "names other short texts collide with)";
    return line;
}

}  // namespace names
