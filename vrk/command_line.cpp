/*
 * Turns the words before a command into either a call of that command or an end with an exit
 * status, and builds the help and usage texts. encodedArguments makes byte strings of the kind
 * parseProgramLine takes; that passes them to readProgramLine, which decides without printing, and
 * then prints or reports the outcome itself. Command names in the texts and suggestions come from
 * commandTable(), so they follow the table.
 */
#include "vrk/command_line.h"

#include <algorithm>

#include "platform/name_codec.h"
#include "platform/platform.h"
#include "vrk/output_buffer.h"
#include "vrk/suggestion.h"

namespace vrkcli {

std::string programHelp() {
    std::string text = "vrk " VRK_VERSION
                       ": list, extract, create and check vrk archives\n\n"
                       "Usage: vrk COMMAND [OPTIONS] ARGS\n"
                       "       vrk help [COMMAND]\n"
                       "       vrk --help | --version\n\n"
                       "Commands:\n";
    for (const Command& command : commandTable()) {
        std::string name(command.name);
        // Pads to a column of 10, but keeps two spaces after a longer name: 7 letters fill 10
        // places, 9 letters take 11.
        name.resize(std::max<std::size_t>(name.size() + 2, 10), ' ');
        text.append("  ").append(name).append(command.summary).append("\n");
    }
    text += "\n'vrk help COMMAND' or 'vrk COMMAND --help' describes a command and its options.\n";
    return text;
}

std::string programUsage() {
    std::string usage = "usage: vrk COMMAND [OPTIONS] ARGS, where COMMAND is one of:";
    for (const Command& command : commandTable()) usage.append(" ").append(command.name);
    return usage;
}

std::string commandUsage(const Command& command) {
    return "usage: vrk " + std::string(command.synopsis);
}

std::string unknownCommandText(std::string_view name) {
    std::vector<std::string> names;
    for (const Command& command : commandTable()) names.emplace_back(command.name);
    return "unknown command " + shownArgument(name) + didYouMean(closestNames(name, names));
}

// Writes both texts as they are, so user text must have gone through shownArgument first.
void reportUsageError(std::string_view what, std::string_view usage) {
    platform::writeStderr("vrk: " + std::string(what) + "\n" + std::string(usage) + "\n");
}

std::vector<std::string> encodedArguments(std::span<const std::u16string> args) {
    std::vector<std::string> encoded;
    // Starting at 1 skips the program's path and also leaves an empty args with an empty result.
    for (std::size_t i = 1; i < args.size(); ++i) encoded.push_back(platform::encodeName(args[i]));
    return encoded;
}

std::variant<CommandCall, ProgramLineEnd> readProgramLine(std::vector<std::string> args) {
    const bool optionsEnded = !args.empty() && args.front() == "--";
    // Must come before first is bound below, since erasing shifts the elements.
    if (optionsEnded) args.erase(args.begin());
    if (args.empty()) return ProgramLineEnd{kExitUsage, {}, "no command given"};
    const std::string& first = args.front();
    if (!optionsEnded && (first == "-h" || first == "--help")) return ProgramLineEnd{0, programHelp(), {}};
    if (!optionsEnded && first == "--version") return ProgramLineEnd{0, "vrk " VRK_VERSION "\n", {}};
    // A lone "-" or an empty word passes as a command name; looking it up is left to the caller.
    if (!optionsEnded && first.size() > 1 && first.front() == '-') {
        const std::string options[] = {"--help", "-h", "--version"};
        return ProgramLineEnd{
            kExitUsage, {},
            "unknown option " + shownArgument(first) + didYouMean(closestNames(first, options))};
    }
    return CommandCall{first, {args.begin() + 1, args.end()}};
}

std::variant<CommandCall, int> parseProgramLine(std::vector<std::string> args) {
    auto read = readProgramLine(std::move(args));
    if (auto* call = std::get_if<CommandCall>(&read)) return std::move(*call);
    const ProgramLineEnd& end = std::get<ProgramLineEnd>(read);
    // The error text, not the status, tells a usage error from help or version output.
    if (!end.error.empty()) {
        reportUsageError(end.error, programUsage());
        return end.status;
    }
    return printWhole(end.output);
}

std::u16string argumentText(std::string_view bytes) { return platform::decodeName(bytes); }

std::string shownArgument(std::string_view bytes) { return platform::displayText(argumentText(bytes)); }

}  // namespace vrkcli
