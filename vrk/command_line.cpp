#include "vrk/command_line.h"

#include "platform/name_codec.h"
#include "platform/platform.h"
#include "vrk/output_buffer.h"

namespace vrkcli {

namespace {

// What CLI11 says may quote the user's arguments: shown inert.
std::string shownError(const CLI::Error& error) {
    return platform::displayText(platform::decodeName(error.what()));
}

std::vector<std::string> reversed(const std::vector<std::string>& args) {
    return {args.rbegin(), args.rend()};
}

}  // namespace

std::string programHelp() {
    std::string text = "vrk " VRK_VERSION
                       ": list, extract, create and check vrk archives\n\n"
                       "Usage: vrk COMMAND [OPTIONS] ARGS\n"
                       "       vrk help [COMMAND]\n"
                       "       vrk --help | --version\n\n"
                       "Commands:\n";
    for (const Command& command : commandTable()) {
        std::string name(command.name);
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

void reportUsageError(std::string_view what, std::string_view usage) {
    platform::writeStderr("vrk: " + std::string(what) + "\n" + std::string(usage) + "\n");
}

std::vector<std::string> encodedArguments(std::span<const std::u16string> args) {
    std::vector<std::string> encoded;
    for (std::size_t i = 1; i < args.size(); ++i) encoded.push_back(platform::encodeName(args[i]));
    return encoded;
}

std::variant<CommandCall, int> parseProgramLine(std::vector<std::string> args) {
    CLI::App app{"", "vrk"};
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "vrk " VRK_VERSION);
    // Everything from the first word that is not an option of vrk itself
    // on is the command's.
    app.prefix_command();
    try {
        app.parse(reversed(args));
    } catch (const CLI::CallForHelp&) {
        return printWhole(programHelp());
    } catch (const CLI::CallForVersion& version) {
        return printWhole(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& error) {
        reportUsageError(shownError(error), programUsage());
        return kExitUsage;
    }
    std::vector<std::string> rest = app.remaining();
    if (rest.empty()) {
        reportUsageError("no command given", programUsage());
        return kExitUsage;
    }
    if (rest.front().starts_with('-')) {
        reportUsageError("unknown option " + platform::displayText(argumentText(rest.front())),
                         programUsage());
        return kExitUsage;
    }
    return CommandCall{rest.front(), {rest.begin() + 1, rest.end()}};
}

void describeCommand(CLI::App& app, const Command& command) {
    app.name("vrk " + std::string(command.name));
    app.description(std::string(command.summary));
    // CLI11 reads /x as an option on Windows; there it is a path.
    app.allow_windows_style_options(false);
}

std::optional<int> parseCommandLine(CLI::App& app, const Invocation& invocation) {
    try {
        app.parse(reversed(invocation.args));
    } catch (const CLI::CallForHelp&) {
        return printWhole(app.help());
    } catch (const CLI::ParseError& error) {
        reportUsageError(shownError(error), commandUsage(invocation.command));
        return kExitUsage;
    }
    return std::nullopt;
}

std::u16string argumentText(std::string_view bytes) { return platform::decodeName(bytes); }

}  // namespace vrkcli
