// The command line in vrk's own words: the program's words before the
// command (a command's own are read by vrk/command_parser.h), help on
// standard output (exit status 0), and usage errors as one "vrk: " line and
// the usage on standard error (exit status 2).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vrk/command.h"

namespace vrkcli {

inline constexpr int kExitUsage = 2;

// "vrk COMMAND [OPTIONS] ARGS" with the version and the commands.
std::string programHelp();
// "usage: vrk ..." lines for a usage error.
std::string programUsage();
std::string commandUsage(const Command& command);

// "unknown command NAME", with the commands it is close to.
std::string unknownCommandText(std::string_view name);

// "vrk: WHAT" and the usage on standard error.
void reportUsageError(std::string_view what, std::string_view usage);

// The arguments after the program's path, as the command line's bytes.
std::vector<std::string> encodedArguments(std::span<const std::u16string> args);

// What the words before the command asked for: the command and its
// arguments, or an exit status once --help, --version or an error was
// dealt with. "--" before the command ends the program's options: the
// next word is the command, whatever it looks like.
struct CommandCall {
    std::string name;
    std::vector<std::string> args;
};
std::variant<CommandCall, int> parseProgramLine(std::vector<std::string> args);

// The same, printing nothing: where the line ends before a command, what
// would be printed, the exit status, and the usage error's line (after
// "vrk: ", followed by the usage) when it is one.
struct ProgramLineEnd {
    int status = 0;
    std::string output;  // the help or the version, for standard output
    std::string error;
};
std::variant<CommandCall, ProgramLineEnd> readProgramLine(std::vector<std::string> args);

// A path or pattern argument back in the units the platform layer takes;
// every byte survives (see platform/name_codec.h).
std::u16string argumentText(std::string_view bytes);
// An argument as a message shows it: inert, every byte still told apart.
std::string shownArgument(std::string_view bytes);

}  // namespace vrkcli
