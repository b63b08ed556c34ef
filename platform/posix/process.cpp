#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Reads both pipes until both are closed, so neither can fill up and stall
// the child.
void drain(int outFd, int errFd, ProcessResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Waits for child to end and records how it ended.
void waitForChild(pid_t child, ProcessResult& result) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Two pipes for a child's standard output and error, or false with none
// left open.
bool openOutputPipes(int outPipe[2], int errPipe[2]) {
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return false;
    if (::pipe2(errPipe, O_CLOEXEC) == 0) return true;
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return false;
}

// The parent's part once fork has returned: closes the child's ends of the
// pipes, then reads what the child writes and waits for it to end.
ProcessResult collectChild(pid_t child, const int outPipe[2], const int errPipe[2]) {
    ProcessResult result;
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (child < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    drain(outPipe[0], errPipe[0], result);
    waitForChild(child, result);
    return result;
}

// Starts program with its output on the pipes; in a process group of its
// own with newGroup, with the interruptions at their defaults, as a shell
// with job control starts a job. -1 when it could not be started.
pid_t startChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workingDirectory, const int outPipe[2], const int errPipe[2],
                 bool newGroup) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (newGroup) {
            ::setpgid(0, 0);
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        }
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(outPipe[1], 1) < 0 ||
            ::dup2(errPipe[1], 2) < 0 || ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // Both sides set the group, so that it exists before the parent signals it.
    if (child > 0 && newGroup) ::setpgid(child, child);
    return child;
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDirectory) {
    int outPipe[2], errPipe[2];
    if (!openOutputPipes(outPipe, errPipe)) return {};
    const pid_t child = startChild(program, args, workingDirectory, outPipe, errPipe, false);
    return collectChild(child, outPipe, errPipe);
}

ProcessResult runAndInterrupt(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingDirectory, double delaySeconds,
                              Interruption interruption, bool wholeGroup) {
    int outPipe[2], errPipe[2];
    if (!openOutputPipes(outPipe, errPipe)) return {};
    const pid_t child = startChild(program, args, workingDirectory, outPipe, errPipe, true);
    if (child > 0) {
        const auto nanoseconds = static_cast<long long>(delaySeconds * 1e9);
        timespec delay{static_cast<time_t>(nanoseconds / 1'000'000'000),
                       static_cast<long>(nanoseconds % 1'000'000'000)};
        while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
        }
        // A program that has ended already is not there to be signalled.
        ::kill(wholeGroup ? -child : child, signalNumber(interruption));
    }
    return collectChild(child, outPipe, errPipe);
}

ProcessResult runInChild(const std::function<int()>& body) {
    int outPipe[2], errPipe[2];
    if (!openOutputPipes(outPipe, errPipe)) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        if (::dup2(outPipe[1], 1) < 0 || ::dup2(errPipe[1], 2) < 0) ::_exit(127);
        ::_exit(body());
    }
    return collectChild(child, outPipe, errPipe);
}

int signalNumber(Interruption interruption) {
    switch (interruption) {
        case Interruption::Interrupt: return SIGINT;
        case Interruption::Terminate: return SIGTERM;
        case Interruption::HangUp: return SIGHUP;
        case Interruption::ClosedPipe: return SIGPIPE;
    }
    return 0;
}

void interruptSelf(Interruption interruption) { ::raise(signalNumber(interruption)); }

void limitFileSize(unsigned long long bytes) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

void limitAddressSpace(unsigned long long bytes) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace platform
