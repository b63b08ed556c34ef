// vrk help [COMMAND]: the program's help, or a command's, as --help gives it.
#include "platform/platform.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/output_buffer.h"

namespace vrkcli {

int runHelp(const Invocation& invocation) {
    CLI::App app;
    describeCommand(app, invocation.command);
    std::string name;
    app.add_option("COMMAND", name, "the command to describe")->type_name("");
    if (auto ended = parseCommandLine(app, invocation)) return *ended;

    if (name.empty()) return printWhole(programHelp());
    return runCommand(name, {"--help"});
}

}  // namespace vrkcli
