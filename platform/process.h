// Running a program to completion and collecting what it printed: the
// end-to-end tests' view of the programs.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// Runs program with args (args[0] is what the program sees as its own
// path) in workingDirectory, with no standard input.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDirectory);

}  // namespace platform
