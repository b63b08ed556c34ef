// vrk help [COMMAND]: the program's help, or a command's, as --help gives it.
#include "platform/platform.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/output_buffer.h"

namespace vrkcli {

int runHelp(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::string name;
    parser.addOption("COMMAND", name, "the command to describe").typeName("");
    if (auto ended = parser.parse()) return *ended;

    if (name.empty()) return printWhole(programHelp());
    return runCommand(name, {"--help"});
}

}  // namespace vrkcli
