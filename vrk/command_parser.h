// A command's options and arguments, declared where the command reads
// them and read from its command line in one way for every command (see
// vrk/command_parser.cpp for the rules of that reading). The declarations
// follow CLI11's, which does the work behind this header: addOption,
// addFlag, and on the handle they return required, typeName, excludes,
// needs and check. Only vrk/command_parser.cpp includes CLI11, which costs
// seconds to compile in every file that does.
//
//     CommandParser parser(invocation);
//     parser.addOption("ARCHIVE", archive, "the archive to list").required().typeName("");
//     OptionHandle directory =
//         parser.addOption("-C,--directory", directory, "extract into DIR").typeName("DIR");
//     parser.addFlag("-O,--to-stdout", toStdout, "write to standard output").excludes(directory);
//     if (auto ended = parser.parse()) return *ended;
//
// A name with dashes ("-C,--directory") declares an option; one without
// ("ARCHIVE") an argument, given in the order declared. An option of a
// std::vector may be given again and an argument of one takes every word
// left for it. Each value is taken whole: nothing is split at commas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vrk/command.h"

namespace vrkcli {

struct ParserState;

// What a command's line was read as, for reading command lines without
// running the commands (fuzz/command_line_fuzzer.cpp does): an Invocation
// with reading set makes parse() fill it in, print nothing, and end the
// command, with 2 after a usage error and 0 otherwise.
struct LineReading {
    struct Option {
        std::vector<std::string> shortNames, longNames;  // without dashes
        std::string name;  // an argument's ("ARCHIVE"), else the first long or short name
        bool positional = false;
        bool takesValue = false;
        bool number = false;  // a whole number in decimal digits
        std::vector<std::string> given;  // the values as given, in order
        // The value as the command's variable holds it after the reading:
        // the text, every text of a list, a number in decimal, a flag as
        // "true" or "false"; unknown (false) for an option whose values the
        // command stores itself.
        std::vector<std::string> held;
        bool heldKnown = false;
    };
    std::vector<Option> options;  // in the order declared, the help option among them
    bool help = false;
    std::string error;  // the usage error's line, after "vrk: "; empty when there is none
};

// One declared option or argument, to say more about it. Each call returns
// the handle, so that calls chain; a copy names the same option.
class OptionHandle {
public:
    // An argument that must be given, or an option that must.
    OptionHandle& required();
    // The name of the value in the help and the messages: "DIR" for -C DIR.
    // An argument's name stands for its value; "" keeps the help from
    // naming a type. ARCHIVE, DIR and FILE take paths, which are never empty.
    OptionHandle& typeName(std::string name);
    // Given together with other, the one given later is an error.
    OptionHandle& excludes(OptionHandle other);
    // Given without other, an error.
    OptionHandle& needs(OptionHandle other);
    // problem(value) says what is wrong with a value given, after "invalid
    // value V for OPTION: ", or returns "" for a good one.
    OptionHandle& check(std::function<std::string(const std::string& value)> problem);

private:
    friend class CommandParser;
    OptionHandle(ParserState& state, std::size_t index) : state_(&state), index_(index) {}

    ParserState* state_;
    std::size_t index_;  // in the order declared
};

// The options and arguments of one command, read from its invocation. The
// variables given stay the caller's; parse() stores the values in them.
class CommandParser {
public:
    // A parser named "vrk NAME", its help led by the command's summary and
    // ended by its examples.
    explicit CommandParser(const Invocation& invocation);
    ~CommandParser();
    CommandParser(const CommandParser&) = delete;
    CommandParser& operator=(const CommandParser&) = delete;

    OptionHandle addOption(std::string names, std::string& value, std::string description);
    OptionHandle addOption(std::string names, std::vector<std::string>& values,
                           std::string description);
    // Whole numbers in decimal digits alone ("010" is ten); another value,
    // or one too large, is an invalid value.
    OptionHandle addOption(std::string names, unsigned& value, std::string description);
    OptionHandle addOption(std::string names, std::uint64_t& value, std::string description);
    // An option whose value store takes into the caller's variables; store
    // returns false for a value it cannot take, an invalid value.
    OptionHandle addOption(std::string names, std::function<bool(const std::string& value)> store,
                           std::string description);
    // Set to true when given.
    OptionHandle addFlag(std::string names, bool& value, std::string description);

    // Reads the invocation's arguments into the variables. Returns the exit
    // status when the command ends here: 0 after --help (printed), 2 after a
    // usage error (reported with the command's usage); nothing when the
    // command goes on. With the invocation's reading set, see LineReading.
    std::optional<int> parse();

private:
    OptionHandle handleOf(std::size_t index);

    const Invocation& invocation_;
    std::unique_ptr<ParserState> state_;
};

}  // namespace vrkcli
