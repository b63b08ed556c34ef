// Fuzz target: vrk's own command line, read as the program reads it
// (vrkcli::readProgramLine, then the command's own options, declared by
// the command itself and read by CommandParser) without running anything:
// the Invocation carries a LineReading, which makes the command end once
// its line is read.
//
// The input is the arguments after the program's path, separated by NUL
// bytes. Checked:
// - every failure is exactly one line, with no control character or
//   bidirectional mark of the user's text left raw in it;
// - the words before the command: "--" ends vrk's options, so the next
//   word is the command whatever it looks like, and the command's
//   arguments are the words after it, byte for byte;
// - a command line read without error is the one a plain reading of the
//   declared options gives (an option word names a declared option; a
//   value is the rest of "--name=value" or of a short cluster after the
//   option, or the next word): every argument word comes back in the
//   arguments' variables, in order and byte for byte, nothing split,
//   dropped or rewritten; every option's variable holds the values given;
//   a number given is read in decimal ("010" is ten, "08" eight);
// - a -j value read is decimal digits alone, 0 to 256, and gives that many
//   jobs (0: the default), read through the same declaration the commands
//   use (addJobsOption).
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "parallel/job_count.h"
#include "parallel/ordered_work.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/jobs_option.h"

namespace {

using fuzz::require;
using vrkcli::LineReading;

// One line a terminal shows as it is: no line break, and no control
// character or bidirectional mark (displayText shows those as escapes).
bool isOneInertLine(std::string_view line) {
    if (line.empty()) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        const auto next = [&](std::size_t k) {
            return i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0;
        };
        if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return false;  // C1
        if (byte == 0xD8 && next(1) == 0x9C) return false;                     // U+061C
        if (byte == 0xE2 && next(1) == 0x80 &&
            (next(2) == 0x8E || next(2) == 0x8F || (next(2) >= 0xAA && next(2) <= 0xAE)))
            return false;  // U+200E, U+200F, U+202A-U+202E
        if (byte == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9)
            return false;  // U+2066-U+2069
    }
    return true;
}

void requireOneLine(const std::string& line, const char* what) {
    if (!isOneInertLine(line)) std::fprintf(stderr, "line: [%s]\n", line.c_str());
    require(isOneInertLine(line), what);
}

bool looksLikeOption(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// The whole of text in decimal digits, as a number of the given width.
template <class Number>
std::optional<Number> decimal(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    Number value = 0;
    for (char c : text) {
        if (value > (static_cast<Number>(-1) - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + static_cast<Number>(c - '0');
    }
    return value;
}

// The plain reading of a line that was read without error: the argument
// words and each option's values; nothing when a word names no declared
// option (then the line must have failed).
struct PlainReading {
    std::vector<std::string> arguments;
    std::vector<std::vector<std::string>> values;  // by option
    std::vector<bool> given;
};

std::optional<std::size_t> optionNamed(const LineReading& reading, std::string_view name, bool isLong) {
    for (std::size_t k = 0; k < reading.options.size(); ++k) {
        const auto& names = isLong ? reading.options[k].longNames : reading.options[k].shortNames;
        if (std::find(names.begin(), names.end(), name) != names.end()) return k;
    }
    return std::nullopt;
}

std::optional<PlainReading> plainReading(const LineReading& reading,
                                         const std::vector<std::string>& words) {
    PlainReading plain;
    plain.values.resize(reading.options.size());
    plain.given.resize(reading.options.size());
    bool ended = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (ended || !looksLikeOption(word)) {
            plain.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            ended = true;
            continue;
        }
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            const auto option = optionNamed(reading, std::string_view(word).substr(2, equals - 2), true);
            if (!option) return std::nullopt;
            plain.given[*option] = true;
            if (equals != std::string::npos) plain.values[*option].push_back(word.substr(equals + 1));
            else if (reading.options[*option].takesValue && i + 1 < words.size())
                plain.values[*option].push_back(words[++i]);
            continue;
        }
        for (std::size_t c = 1; c < word.size(); ++c) {
            const auto option = optionNamed(reading, std::string_view(word).substr(c, 1), false);
            if (!option) return std::nullopt;
            plain.given[*option] = true;
            if (!reading.options[*option].takesValue) continue;
            if (c + 1 < word.size()) plain.values[*option].push_back(word.substr(c + 1));
            else if (i + 1 < words.size()) plain.values[*option].push_back(words[++i]);
            break;
        }
    }
    return plain;
}

bool isJobs(const LineReading::Option& option) {
    return std::find(option.longNames.begin(), option.longNames.end(), "jobs") != option.longNames.end();
}

// -j's value through the declaration the commands use, on its own.
void checkJobs(const vrkcli::Command& command, const std::string& text) {
    const auto count = decimal<std::uint64_t>(text);
    require(count && *count <= parallel::kMostJobs, "a -j value read is decimal, 0 to 256");
    LineReading reading;
    const vrkcli::Invocation invocation{command, {"-j", text}, &reading};
    vrkcli::CommandParser parser(invocation);
    unsigned jobs = 0;
    vrkcli::addJobsOption(parser, jobs);
    require(parser.parse() == 0 && reading.error.empty(), "a -j value read once is read alone");
    const unsigned expected =
        *count == 0 ? parallel::defaultJobCount(parallel::processorCount()) : static_cast<unsigned>(*count);
    require(jobs == expected, "-j N gives N jobs, -j 0 the default");
}

void checkRead(const vrkcli::Command& command, const LineReading& reading,
               const std::vector<std::string>& words) {
    const auto plain = plainReading(reading, words);
    require(plain.has_value(), "a line read without error names only declared options");
    std::vector<std::string> arguments;
    for (std::size_t k = 0; k < reading.options.size(); ++k) {
        const LineReading::Option& option = reading.options[k];
        if (option.positional) {
            require(option.heldKnown, "an argument's variable is known");
            if (!option.given.empty())
                arguments.insert(arguments.end(), option.held.begin(), option.held.end());
            continue;
        }
        if (!plain->given[k] || !option.heldKnown) {
            if (isJobs(option))
                for (const std::string& value : plain->values[k]) checkJobs(command, value);
            continue;
        }
        if (!option.takesValue) {
            require(option.held == std::vector<std::string>{"true"}, "a flag given is set");
        } else if (option.number) {
            require(plain->values[k].size() == 1, "a number is given once");
            const auto value = decimal<std::uint64_t>(plain->values[k].front());
            require(value && option.held == std::vector<std::string>{std::to_string(*value)},
                    "a number is read in decimal");
        } else {
            require(option.held == plain->values[k], "an option holds the values given, byte for byte");
        }
    }
    require(arguments == plain->arguments,
            "every argument word comes back, in order and byte for byte");
}

std::vector<std::string> wordsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    if (size == 0) return words;
    for (const std::string_view piece :
         fuzz::piecesBetweenNuls({reinterpret_cast<const char*>(data), size}))
        words.emplace_back(piece);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = wordsOf(data, size);
    if (args.size() > 24) return 0;
    auto line = vrkcli::readProgramLine(args);
    if (const auto* end = std::get_if<vrkcli::ProgramLineEnd>(&line)) {
        if (end->error.empty()) {
            require(end->status == 0 && !end->output.empty(), "help and the version are printed");
        } else {
            require(end->status == vrkcli::kExitUsage, "a usage error exits with 2");
            requireOneLine(end->error, "a usage error before the command is one line");
        }
        return 0;
    }
    const vrkcli::CommandCall& call = std::get<vrkcli::CommandCall>(line);
    const std::size_t first = !args.empty() && args.front() == "--" ? 1 : 0;
    require(args.size() > first && call.name == args[first] &&
                std::equal(call.args.begin(), call.args.end(), args.begin() + first + 1, args.end()) &&
                call.args.size() == args.size() - first - 1,
            "the command is the first word after any \"--\", its arguments the words after it");

    const auto commands = vrkcli::commandTable();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const vrkcli::Command& c) { return c.name == call.name; });
    if (command == commands.end()) {
        requireOneLine(vrkcli::unknownCommandText(call.name), "an unknown command is one line");
        return 0;
    }
    LineReading reading;
    const int status = command->run(vrkcli::Invocation{*command, call.args, &reading});
    if (!reading.error.empty()) {
        require(status == vrkcli::kExitUsage, "a usage error exits with 2");
        requireOneLine(reading.error, "a usage error is one line");
        return 0;
    }
    require(status == 0, "a command only read ends with 0");
    if (!reading.help) checkRead(*command, reading, call.args);
    return 0;
}
