// vrk check ARCHIVE: reads the whole table and reports, on standard output,
// what is damaged (errors) or odd (warnings), one line each, then a count.
#include "check/archive_check.h"
#include "check/whole_table.h"
#include "platform/platform.h"
#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/output_buffer.h"

namespace vrkcli {

namespace {

// The report of an archive whose table could be read, or why not.
vrk::Result<check::CheckReport, std::string> checkOpenedArchive(
    const unpack::ArchiveInput& archive) {
    auto entries = check::readWholeTable(archive);
    if (!entries) return entries.error();
    // Takes the entries over by move, so they can't be used after this call; the message below
    // counts from the archive instead.
    auto report = check::checkEntries(std::move(entries.value()), archive.fileBytes);
    if (!report)
        return platform::displayText(archive.path) + ": not enough memory to check its " +
               std::to_string(archive.entryCount) + " entries";
    return std::move(report.value());
}

}  // namespace

// Brings three outcomes into one result: a table that was read, a damaged header, and an archive
// that can't be checked. The first two can yield a report for standard output; a failure becomes
// one error line and exit code 1.
int runCheck(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::string archiveArgument;
    parser.addOption("ARCHIVE", archiveArgument, "the archive to check").required().typeName("");
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string path = argumentText(archiveArgument);
    // Starts as an error with empty text only because a value is needed here; each branch below
    // replaces it.
    vrk::Result<check::CheckReport, std::string> checked = std::string();
    auto opened = unpack::openArchive(path);
    if (opened) {
        checked = checkOpenedArchive(opened.value());
        // Closed only after the check, which reads the table through the open archive.
        unpack::closeArchive(opened.value());
    } else if (opened.error().kind == unpack::ArchiveFailure::Kind::Damaged &&
               !unpack::isNotAnArchive(opened.error())) {
        // A damaged header is itself a finding, so it goes through the same report and summary as
        // damage in the table.
        checked = check::checkHeader(opened.error().problem);
    } else {
        checked = unpack::describeFailure(path, opened.error());
    }
    if (!checked) {
        report::fail(diagnostics, checked.error());
        return 1;
    }

    const check::CheckReport& report = checked.value();
    OutputBuffer out;
    for (const check::Finding& finding : report.findings) {
        put(out, check::describeFinding(report, finding));
        put(out, "\n");
    }
    put(out, check::summaryLine(report) + "\n");
    // A report that could not be written out fails the command even when it holds no errors.
    if (!finishOutput(out, diagnostics)) return 1;
    // Warnings alone leave the exit code at 0.
    return check::errorCount(report) > 0 ? 1 : 0;
}

}  // namespace vrkcli
