// Reading a command's arguments into the options and arguments its
// CLI::App declares. CLI11 holds the declarations, turns values into the
// command's variables and writes the help; the words themselves are read
// here, the same way for every command:
//
//  - every argument is taken whole, exactly as it was given: nothing is
//    split at commas or brackets ("[a,b]" and "[]" are one argument each)
//    and nothing is dropped;
//  - long options are GNU-style, "--names=FILE" or "--names FILE"; short
//    ones may be grouped ("-lO") and take their value attached or as the
//    next word ("-Cout", "-C out"); a next word starting with "-" is never
//    taken as a value, so a forgotten value is an error rather than an
//    option read as a path; "--" ends the options;
//  - an option or argument whose value is named ARCHIVE, DIR or FILE takes
//    a path, and an empty path is an error rather than a default;
//  - "-h" or "--help" anywhere asks for the help, whatever else is wrong.
#pragma once

#include <CLI/CLI.hpp>

#include <span>
#include <string>

#include "format/result.h"

namespace vrkcli {

enum class ArgumentsRead { Run, Help };

// Stores the values of args in the options of app and runs their callbacks,
// or says what is wrong with args: one line in vrk's words, user text shown
// inert (see platform::displayText), with "did you mean" for an unknown
// option that is close to one of app's. Errors in the words themselves
// (unknown options, missing values) come first, in the order given, then
// surplus arguments, then options that exclude or need others, then what
// is missing.
vrk::Result<ArgumentsRead, std::string> readArguments(CLI::App& app,
                                                      std::span<const std::string> args);

}  // namespace vrkcli
