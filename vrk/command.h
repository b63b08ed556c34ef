// The commands of vrk, as git has its builtins: each command is one file
// with one run function, and one row of the table in main.cpp. Adding a
// command is adding a file and a row.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrkcli {

struct Command;
struct LineReading;

// A command as it was called: its row, and the arguments after its name,
// each in the bytes of the name codec (UTF-8 for what is UTF-8). With
// reading set, the command only reads its arguments, into reading (see
// vrk/command_parser.h), and ends there.
struct Invocation {
    const Command& command;
    std::vector<std::string> args;
    LineReading* reading = nullptr;
};

// A command line for the end of a command's help, and what it does.
struct Example {
    std::string_view line;     // "vrk list game.vrk"
    std::string_view purpose;  // "the paths extract would write, in table order"
};

struct Command {
    std::string_view name;
    std::string_view synopsis;  // "list ARCHIVE [-l|--long] ...", without "vrk "
    std::string_view summary;   // one line for the list of commands
    int (*run)(const Invocation& invocation);
    std::span<const Example> examples;  // two or three
};

// The table, in the order help lists it.
std::span<const Command> commandTable();
// Runs the command called name with args; an unknown name is a usage error.
int runCommand(std::string_view name, std::vector<std::string> args);

int runList(const Invocation& invocation);
int runExtract(const Invocation& invocation);
int runCreate(const Invocation& invocation);
int runCheck(const Invocation& invocation);
int runDiff(const Invocation& invocation);
int runUpdate(const Invocation& invocation);
int runRemove(const Invocation& invocation);
int runMount(const Invocation& invocation);
int runUnmount(const Invocation& invocation);
int runHash(const Invocation& invocation);
int runNames(const Invocation& invocation);
int runHelp(const Invocation& invocation);

}  // namespace vrkcli
