// vrk: one program for vrk archives with the paths the user gives: list,
// extract, create, update, rm, check, diff, names, mount, umount and hash,
// each a command of its own file.
// This file holds the table of commands and the dispatch to them.
#include <algorithm>
#include <variant>

#include "platform/platform.h"
#include "vrk/command.h"
#include "vrk/command_line.h"

namespace vrkcli {

namespace {

// Each pair is a command line as typed and what it does. The example arrays stand before kCommands
// because its rows name them, and each takes its length from its initializer, so adding a pair
// needs no other change.
constexpr Example kListExamples[] = {
    {"vrk list game.vrk", "the paths extract would write, in table order"},
    {"vrk list -l game.vrk", "index, offset, size, both hashes and the path"},
    {"vrk list --json game.vrk > game.json", "all of it, for programs"},
};
// The patterns are in single quotes so that the shell passes them on as they are; unquoted, it
// could replace them with names of files in the current directory before vrk sees them.
constexpr Example kExtractExamples[] = {
    {"vrk extract game.vrk", "everything into game.vrk.out/"},
    {"vrk extract game.vrk 'data/maps/*' -C out", "the maps only, into out/"},
    {"vrk extract game.vrk '**/*.wav' -O > all.wav", "the matching entries' data, on stdout"},
};
constexpr Example kCreateExamples[] = {
    {"vrk create game.vrk game.vrk.out", "pack the extracted tree again"},
    {"vrk create -v mod.vrk mod/", "a new archive of mod/, naming each file"},
};
constexpr Example kUpdateExamples[] = {
    {"vrk update game.vrk", "put the files edited in game.vrk.out, the extracted tree, back"},
    {"vrk update game.vrk game.vrk.out/data/maps", "only what lies in that directory"},
    {"vrk update -n -v game.vrk mod/", "what mod/ would replace (M) and add (+), writing nothing"},
};
constexpr Example kRemoveExamples[] = {
    {"vrk rm game.vrk 'data/sounds'", "every entry below data/sounds"},
    {"vrk rm -n -v game.vrk '*.bak'", "which entries would go, writing nothing"},
};
// The shell runs what follows || when the exit status is not 0, which is how the second line turns
// the status into a word.
constexpr Example kCheckExamples[] = {
    {"vrk check game.vrk", "each finding, then the counts"},
    {"vrk check game.vrk > /dev/null || echo damaged", "exit status 1: an error was found"},
};
constexpr Example kDiffExamples[] = {
    {"vrk diff --present-only game.vrk game.vrk.out", "what changed in the files extracted"},
    {"vrk diff old/game.vrk new/game.vrk 'scripts/**'", "what changed in scripts between releases"},
    {"vrk diff -q a.vrk b.vrk || echo changed", "exit status 1: they differ"},
};
constexpr Example kNamesExamples[] = {
    {"vrk names game.vrk", "new name-list lines on stdout, the report on stderr"},
    {"vrk names game.vrk --scan /usr/games/game", "the game's program is evidence too"},
    {"vrk names game.vrk --merge -o names.txt", "names.txt beside it, extended in place"},
};
// The quotes around nothing matter: they make an empty argument, which runHash hashes as a text of
// length 0. Without them the shell would pass no argument, and the required TEXT would be missing.
constexpr Example kHashExamples[] = {
    {"vrk hash /sounds click.wav", "try names against the hashes list -l shows"},
    {"vrk hash ''", "the root directory's hash"},
};
constexpr Example kMountExamples[] = {
    {"vrk mount game.vrk /mnt/game", "the tree extract would write, read-only at /mnt/game"},
    {"vrk mount -f game.vrk /mnt/game", "the same in the foreground, until Ctrl-C"},
    {"vrk mount -o allow_other game.vrk /mnt/game", "other users may look too"},
};
// With && the folder is removed only after umount has exited with status 0.
constexpr Example kUnmountExamples[] = {
    {"vrk umount /mnt/game", "unmount what vrk mount shows at /mnt/game"},
    {"vrk umount /mnt/game && rmdir /mnt/game", "and remove the empty folder"},
};
constexpr Example kHelpExamples[] = {
    {"vrk help", "the commands"},
    {"vrk help extract", "the same as vrk extract --help"},
};

// One row per command: the name typed, its usage, a one-line summary, the function that runs it
// and its examples. runCommand reaches a command only through its row, and takes the first whose
// name matches, so names must stay unique. commandTable hands out the rows in this order.
constexpr Command kCommands[] = {
    {"list", "list ARCHIVE [PATTERN...] [-l|--long] [--json] [--names FILE]... [--no-names]",
     "list the entries of an archive, or those whose paths match a pattern", runList, kListExamples},
    {"extract",
     "extract ARCHIVE [PATTERN...] [-C DIR] [--flat] [-O|--to-stdout] [-v|--verbose] "
     "[-k|--keep-old-files] [--names FILE]... [--no-names] [-j|--jobs N] [--no-progress]",
     "extract all entries, or those whose paths match a pattern", runExtract, kExtractExamples},
    {"create",
     "create ARCHIVE DIR [-v|--verbose] [-f|--force] [--exclude PATTERN]... [--exclude-backups] "
     "[--names FILE] [--no-names] [-j N] [--no-progress]",
     "pack the files below a directory into an archive", runCreate, kCreateExamples},
    {"update",
     "update ARCHIVE [PATH...] [-C DIR] [-v|--verbose] [-n|--dry-run] [--add] "
     "[--exclude PATTERN]... [--exclude-backups] [--names FILE] [--no-names] [-j N] "
     "[--no-progress]",
     "replace and add entries from the files of the extracted tree, or of the paths given",
     runUpdate, kUpdateExamples},
    {"rm",
     "rm ARCHIVE PATTERN... [-v|--verbose] [-n|--dry-run] [--names FILE]... [--no-names] [-j N] "
     "[--no-progress]",
     "remove the entries whose paths match a pattern", runRemove, kRemoveExamples},
    {"check", "check ARCHIVE", "report damage and oddities of an archive's table", runCheck,
     kCheckExamples},
    {"diff", "diff A B [PATTERN...] [-q|--brief] [--present-only] [--names FILE]... [--no-names]",
     "compare two archives or trees, entry by entry", runDiff, kDiffExamples},
    {"names",
     "names ARCHIVE [--names FILE]... [--no-names] [--scan PATH]... [-o FILE] [--merge] "
     "[--guess --guesses FILE [--guess-budget N]] [-j N] [--no-progress]",
     "find names for unnamed hashes in the archive's own data", runNames, kNamesExamples},
    {"mount", "mount ARCHIVE DIR [--names FILE]... [--no-names] [-f|--foreground] [-o OPTION]...",
     "show an archive as a read-only folder, as extract would write it", runMount,
     kMountExamples},
    {"umount", "umount DIR", "unmount a folder vrk mount shows", runUnmount, kUnmountExamples},
    {"hash", "hash TEXT...", "print the name hash of each text", runHash, kHashExamples},
    {"help", "help [COMMAND]", "describe vrk or one of its commands", runHelp, kHelpExamples},
};

}  // namespace

// kCommands has static storage, so the span stays valid for the whole run and a caller may keep
// it.
std::span<const Command> commandTable() { return kCommands; }

// Used for the command line and by runHelp, which calls it with "--help" alone: `vrk help extract`
// becomes runCommand("extract", {"--help"}). The name must match a row exactly, so "ext" finds
// nothing, and a wrong name given to help ends in the same usage error as one typed directly.
int runCommand(std::string_view name, std::vector<std::string> args) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& command) { return command.name == name; });
    if (found == std::end(kCommands)) {
        reportUsageError(unknownCommandText(name), programUsage());
        return kExitUsage;
    }
    // The Invocation is given the row itself along with the arguments, so one function could tell
    // under which name it was called.
    return found->run(Invocation{*found, std::move(args)});
}

}  // namespace vrkcli

// The arguments arrive as UTF-16 and are encoded before parsing; commands such as runList and
// runMount turn the ones they need back with argumentText. parseProgramLine answers with either an
// exit status, when there is no command left to run, or the command's name and arguments.
int programMain(std::span<const std::u16string> args) {
    using namespace vrkcli;
    auto call = parseProgramLine(encodedArguments(args));
    if (const int* status = std::get_if<int>(&call)) return *status;
    // A reference into call, which lives until runCommand returns; that keeps the name valid while
    // it is looked up, and lets the arguments be moved out, as call is not used again.
    CommandCall& called = std::get<CommandCall>(call);
    return runCommand(called.name, std::move(called.args));
}
