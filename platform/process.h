// Running a program to completion and collecting what it printed: the
// end-to-end tests' view of the programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    int signal = 0;     // the signal that ended it, where signals exist
    std::string standardOutput;
    std::string standardError;
};

// Runs program with args (args[0] is what the program sees as its own
// path) in workingDirectory, with no standard input.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDirectory);

#ifndef _WIN32
// Runs body in a child process of this one and waits for it; its result is
// the exit status, and what it wrote to standard output and error is
// collected. For tests of what happens to a process as a whole.
ProcessResult runInChild(const std::function<int()>& body);

// The signals a program is interrupted by, and one the file-size limit
// sends; raised in the calling process.
enum class Interruption { Interrupt, Terminate, HangUp, ClosedPipe };
void interruptSelf(Interruption interruption);
int signalNumber(Interruption interruption);
// Runs program as runProcess does, but in a process group of its own, as a
// terminal's shell starts a job, and sends it interruption after
// delaySeconds: to its whole process group, as a terminal's Ctrl-C does,
// or to the program alone, as kill does. Then waits for its end.
ProcessResult runAndInterrupt(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingDirectory, double delaySeconds,
                              Interruption interruption, bool wholeGroup);
// Limits the size of files this process writes, as `ulimit -f` does.
void limitFileSize(unsigned long long bytes);
// Limits the address space of this process, as `ulimit -v` does.
void limitAddressSpace(unsigned long long bytes);
#endif

}  // namespace platform
