// vrk: one program for vrk archives with the paths the user gives: list,
// extract, create, check, names and hash, each a command of its own file.
// This file holds the table of commands and the dispatch to them.
#include <algorithm>
#include <variant>

#include "platform/platform.h"
#include "vrk/command.h"
#include "vrk/command_line.h"

namespace vrkcli {

namespace {

constexpr Command kCommands[] = {
    {"list", "list ARCHIVE [-l|--long] [--json] [--names FILE]... [--no-names]",
     "list the entries of an archive", runList},
    {"extract",
     "extract ARCHIVE [PATTERN...] [-C DIR] [--flat] [-O|--to-stdout] [--names FILE]... "
     "[--no-names] [--no-progress]",
     "extract all entries, or those whose paths match a pattern", runExtract},
    {"create",
     "create ARCHIVE DIR [-v|--verbose] [-f|--force] [--names FILE] [--no-names] [--no-progress]",
     "pack the files below a directory into an archive", runCreate},
    {"check", "check ARCHIVE", "report damage and oddities of an archive's table", runCheck},
    {"names",
     "names ARCHIVE [--names FILE]... [--no-names] [--scan FILE]... [-o FILE] [--merge] "
     "[--guess --guesses FILE] [--no-progress]",
     "find names for unnamed hashes in the archive's own data", runNames},
    {"hash", "hash TEXT...", "print the name hash of each text", runHash},
    {"help", "help [COMMAND]", "describe vrk or one of its commands", runHelp},
};

}  // namespace

std::span<const Command> commandTable() { return kCommands; }

int runCommand(std::string_view name, std::vector<std::string> args) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& command) { return command.name == name; });
    if (found == std::end(kCommands)) {
        reportUsageError("unknown command " + platform::displayText(argumentText(name)),
                         programUsage());
        return kExitUsage;
    }
    return found->run(Invocation{*found, std::move(args)});
}

}  // namespace vrkcli

int programMain(std::span<const std::u16string> args) {
    using namespace vrkcli;
    auto call = parseProgramLine(encodedArguments(args));
    if (const int* status = std::get_if<int>(&call)) return *status;
    CommandCall& called = std::get<CommandCall>(call);
    return runCommand(called.name, std::move(called.args));
}
