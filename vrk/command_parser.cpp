// The one file that includes CLI11. CLI11 holds the declarations, turns
// values into the command's variables and writes the help; the words
// themselves are read here, the same way for every command:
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
//
// What is wrong is said in one line in vrk's words, user text shown inert
// (see platform::displayText), with "did you mean" for an unknown option
// that is close to a declared one. Errors in the words themselves (unknown
// options, missing values) come first, in the order given, then surplus
// arguments, then options that exclude or need others, then what is
// missing, then values that are not good ones.
#include "vrk/command_parser.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <span>
#include <string_view>

#include "format/result.h"
#include "platform/name_codec.h"
#include "platform/platform.h"
#include "vrk/command_line.h"
#include "vrk/output_buffer.h"
#include "vrk/suggestion.h"

namespace vrkcli {

// An option as declared, with what CLI11 does not hold of it.
struct DeclaredOption {
    CLI::Option* option;
    std::function<std::string(const std::string&)> problem;  // empty: every value is good
    // The caller's variable as text (see LineReading::Option::held); empty
    // for an option whose values the caller stores.
    std::function<std::vector<std::string>()> held;
    bool number = false;
};

struct ParserState {
    CLI::App app;
    std::vector<DeclaredOption> declared;
};

namespace {

// "a FILE", "an N": the article as the name is spoken, letter by letter
// when it is one letter.
std::string articleFor(const std::string& name) {
    const bool vowelSound = name.size() == 1 ? std::string_view("AEFHILMNORSX").find(name[0]) !=
                                                   std::string_view::npos
                                             : std::string_view("AEIOU").find(name[0]) !=
                                                   std::string_view::npos;
    return vowelSound ? "an " : "a ";
}

// An option as the user wrote it: "-C" or "--directory".
struct GivenOption {
    CLI::Option* option;
    std::string spelling;
};

// A command line being read into the options of a parser.
struct Reading {
    ParserState& state;
    std::vector<CLI::Option*> options;  // the parser's, in the order declared
    std::vector<std::string> words;     // the arguments that are not options or their values
    std::vector<GivenOption> given;     // each option once, in the order first given
    bool help = false;
    std::string error;                  // the first one found
};

void fail(Reading& reading, std::string what) {
    if (reading.error.empty()) reading.error = std::move(what);
}

bool takesValue(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// Whether a word is an option rather than a value: "-" alone is a value.
bool looksLikeOption(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// The option's first long name, else its short name, else the argument's.
std::string nameOf(const CLI::Option& option) {
    if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
    if (!option.get_snames().empty()) return "-" + option.get_snames().front();
    return option.get_name(true);
}

// "DIR" for -C DIR, "ARCHIVE" for the argument ARCHIVE.
std::string valueName(const CLI::Option& option) {
    return option.get_positional() ? option.get_name(true) : option.get_type_name();
}

bool takesPath(const CLI::Option& option) {
    const std::string name = valueName(option);
    return name == "ARCHIVE" || name == "DIR" || name == "FILE";
}

template <class Matches>
CLI::Option* findOption(const Reading& reading, Matches matches) {
    const auto found = std::find_if(reading.options.begin(), reading.options.end(),
                                    [&](const CLI::Option* option) { return matches(*option); });
    return found == reading.options.end() ? nullptr : *found;
}

std::string spellingOf(const Reading& reading, const CLI::Option& option) {
    for (const GivenOption& given : reading.given)
        if (given.option == &option) return given.spelling;
    return nameOf(option);
}

void unknownOption(Reading& reading, const std::string& spelling) {
    std::vector<std::string> names;
    for (const CLI::Option* option : reading.options) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    fail(reading, "unknown option " + shownArgument(spelling) + didYouMean(closestNames(spelling, names)));
}

// Records one use of option, under name as given (without its dashes), with
// its value if it takes one.
void use(Reading& reading, CLI::Option& option, const std::string& spelling,
         const std::string& name, const std::optional<std::string>& value) {
    if (&option == reading.state.app.get_help_ptr()) {
        reading.help = true;
        return;
    }
    if (value) {
        if (value->empty() && takesPath(option))
            fail(reading, "empty " + valueName(option) + " given to " + spelling);
        if (option.count() > 0 && option.get_items_expected_max() == 1)
            fail(reading, "option " + spelling + " given twice");
        option.add_result(*value);
    } else {
        option.add_result(option.get_flag_value(name, ""));
    }
    if (std::none_of(reading.given.begin(), reading.given.end(),
                     [&](const GivenOption& given) { return given.option == &option; }))
        reading.given.push_back({&option, spelling});
}

// An option given without "=value": a flag, or an option whose value is the
// next word. Returns whether the next word was used.
bool useWithNext(Reading& reading, CLI::Option& option, const std::string& spelling,
                 const std::string& name, const std::string* next) {
    if (!takesValue(option)) {
        use(reading, option, spelling, name, std::nullopt);
        return false;
    }
    if (!next || looksLikeOption(*next)) {
        const std::string value = valueName(option);
        fail(reading, "option " + spelling + " needs " + (value.empty() ? "a value" : articleFor(value) + value));
        return false;
    }
    use(reading, option, spelling, name, *next);
    return true;
}

// "--name", "--name=value" or "--name value"; whether next was used.
bool readLong(Reading& reading, const std::string& word, const std::string* next) {
    const std::size_t equals = word.find('=');
    const std::string spelling = word.substr(0, equals);
    const std::string name = spelling.substr(2);
    CLI::Option* option = findOption(reading, [&](const CLI::Option& o) { return o.check_lname(name); });
    if (!option) {
        unknownOption(reading, spelling);
        return false;
    }
    if (equals == std::string::npos) return useWithNext(reading, *option, spelling, name, next);
    if (takesValue(*option))
        use(reading, *option, spelling, name, word.substr(equals + 1));
    else
        fail(reading, "option " + spelling + " takes no value");
    return false;
}

// "-x", "-xy" (flags), "-Cvalue" or "-C value"; whether next was used.
bool readShort(Reading& reading, const std::string& word, const std::string* next) {
    for (std::size_t i = 1; i < word.size(); ++i) {
        const std::string name(1, word[i]);
        CLI::Option* option =
            findOption(reading, [&](const CLI::Option& o) { return o.check_sname(name); });
        if (!option) {
            // "-json" is more likely --json mistyped than -j -s -o -n.
            unknownOption(reading, i == 1 ? word : "-" + name);
            return false;
        }
        const std::string spelling = "-" + name;
        if (!takesValue(*option)) {
            use(reading, *option, spelling, name, std::nullopt);
        } else if (i + 1 < word.size()) {
            use(reading, *option, spelling, name, word.substr(i + 1));
            return false;
        } else {
            return useWithNext(reading, *option, spelling, name, next);
        }
    }
    return false;
}

void readWords(Reading& reading, std::span<const std::string> args) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (optionsEnded || !looksLikeOption(word))
            reading.words.push_back(word);
        else if (word == "--")
            optionsEnded = true;
        else if (word.starts_with("--") ? readLong(reading, word, next)
                                         : readShort(reading, word, next))
            ++i;
    }
}

// Hands the words to the arguments in order, one each; an argument that
// takes several leaves the later required ones a word each.
void assignWords(Reading& reading) {
    std::vector<CLI::Option*> arguments;
    std::copy_if(reading.options.begin(), reading.options.end(), std::back_inserter(arguments),
                 [](const CLI::Option* option) { return option->get_positional(); });
    std::size_t next = 0;
    for (std::size_t a = 0; a < arguments.size(); ++a) {
        const std::size_t most = static_cast<std::size_t>(arguments[a]->get_items_expected_max());
        const std::size_t neededLater = most == 1 ? 0 : static_cast<std::size_t>(std::count_if(
            arguments.begin() + static_cast<std::ptrdiff_t>(a) + 1, arguments.end(),
            [](const CLI::Option* later) { return later->get_required(); }));
        const std::size_t left = reading.words.size() - next;
        const std::size_t taken = std::min(left > neededLater ? left - neededLater : 0, most);
        for (std::size_t k = 0; k < taken; ++k, ++next) {
            if (reading.words[next].empty() && takesPath(*arguments[a]))
                fail(reading, "empty " + valueName(*arguments[a]) + " given");
            arguments[a]->add_result(reading.words[next]);
        }
    }
    if (next < reading.words.size())
        fail(reading, "unexpected argument " + shownArgument(reading.words[next]));
}

void checkRelations(Reading& reading) {
    for (std::size_t i = 0; i < reading.given.size(); ++i) {
        const GivenOption& given = reading.given[i];
        for (std::size_t j = 0; j < i; ++j)
            if (given.option->get_excludes().contains(reading.given[j].option))
                fail(reading, given.spelling + " cannot be used with " + reading.given[j].spelling);
        for (const CLI::Option* needed : given.option->get_needs())
            if (needed->count() == 0) fail(reading, given.spelling + " requires " + nameOf(*needed));
    }
    for (const CLI::Option* option : reading.options) {
        if (!option->get_required() || option->count() > 0) continue;
        fail(reading, (option->get_positional() ? valueName(*option) : "option " + nameOf(*option)) +
                          " is required");
    }
}

// What problem says of the first bad value given to option, in vrk's words.
std::optional<std::string> badValue(const Reading& reading, const CLI::Option& option) {
    const auto declared =
        std::find_if(reading.state.declared.begin(), reading.state.declared.end(),
                     [&](const DeclaredOption& d) { return d.option == &option; });
    if (declared == reading.state.declared.end() || !declared->problem) return std::nullopt;
    for (const std::string& value : option.results()) {
        const std::string problem = declared->problem(value);
        if (!problem.empty())
            return "invalid value " + shownArgument(value) + " for " + spellingOf(reading, option) + ": " + problem;
    }
    return std::nullopt;
}

// Turns the values into the command's variables, as CLI11's own parse does.
void storeValues(Reading& reading) {
    for (CLI::Option* option : reading.options) {
        if (option->count() == 0 && !option->get_force_callback()) continue;
        if (auto bad = badValue(reading, *option)) {
            fail(reading, std::move(*bad));
            continue;
        }
        try {
            option->run_callback();
        } catch (const CLI::Error&) {
            std::string values;
            for (const std::string& value : option->results())
                values += (values.empty() ? "" : " ") + shownArgument(value);
            fail(reading, "invalid value " + values + " for " + spellingOf(reading, *option));
        }
    }
}

enum class ArgumentsRead { Run, Help };

// Stores the values of args in the options of state and runs their
// callbacks, or says what is wrong with args.
vrk::Result<ArgumentsRead, std::string> readArguments(ParserState& state, std::span<const std::string> args) {
    Reading reading{state, state.app.get_options(), {}, {}, false, {}};
    for (CLI::Option* option : reading.options) {
        // CLI11 splits "[a,b]" into a and b, and "[]" into nothing, for an
        // option that may take several values, and any value at a delimiter
        // set on its option: here every word stays one value.
        option->allow_extra_args(false);
        option->delimiter('\0');
    }
    readWords(reading, args);
    if (reading.help) return ArgumentsRead::Help;
    if (reading.error.empty()) assignWords(reading);
    if (reading.error.empty()) checkRelations(reading);
    if (reading.error.empty()) storeValues(reading);
    if (!reading.error.empty()) return reading.error;
    return ArgumentsRead::Run;
}

// What was read, for a caller that only reads the line.
void recordReading(ParserState& state, const vrk::Result<ArgumentsRead, std::string>& read,
                   LineReading& reading) {
    reading = {};
    if (!read) reading.error = read.error();
    else reading.help = read.value() == ArgumentsRead::Help;
    for (CLI::Option* option : state.app.get_options()) {
        LineReading::Option& recorded = reading.options.emplace_back();
        recorded.shortNames = option->get_snames();
        recorded.longNames = option->get_lnames();
        recorded.name = nameOf(*option);
        recorded.positional = option->get_positional();
        recorded.takesValue = takesValue(*option);
        recorded.given = option->results();
        const auto declared =
            std::find_if(state.declared.begin(), state.declared.end(),
                         [&](const DeclaredOption& d) { return d.option == option; });
        if (declared == state.declared.end()) continue;
        recorded.number = declared->number;
        recorded.heldKnown = static_cast<bool>(declared->held);
        if (declared->held) recorded.held = declared->held();
    }
}

// "Examples:" and the command lines, their purposes in one column as shell
// comments, so that a line can be pasted as it stands.
std::string examplesText(std::span<const Example> examples) {
    std::size_t width = 0;
    for (const Example& example : examples) width = std::max(width, example.line.size());
    std::string text = "Examples:";
    for (const Example& example : examples) {
        std::string line(example.line);
        line.resize(width, ' ');
        text.append("\n  ").append(line).append("  # ").append(example.purpose);
    }
    return text;
}

// The whole of text as a decimal number: digits only, as many leading
// zeros as given, no sign, nothing past what Number holds. CLI11 would
// read "010" as octal, "0x10" as hexadecimal and "-5" as a huge number.
template <class Number>
bool readDecimal(const std::string& text, Number& value) {
    Number read = 0;
    const char* const end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, read);
    if (error != std::errc{} || last != end) return false;
    value = read;
    return true;
}

template <class Number>
CLI::Option* addDecimalOption(CLI::App& app, std::string names, Number& value,
                              std::string description) {
    CLI::Option* option = app.add_option(
        std::move(names),
        [&value](const CLI::results_t& results) {
            return results.size() == 1 && readDecimal(results.front(), value);
        },
        std::move(description));
    return option->type_name("N");
}

// Records option as declared, with its variable as text; its index.
std::size_t declare(ParserState& state, CLI::Option* option,
                    std::function<std::vector<std::string>()> held = {}, bool number = false) {
    state.declared.push_back({option, {}, std::move(held), number});
    return state.declared.size() - 1;
}

}  // namespace

OptionHandle& OptionHandle::required() {
    state_->declared[index_].option->required();
    return *this;
}

OptionHandle& OptionHandle::typeName(std::string name) {
    state_->declared[index_].option->type_name(std::move(name));
    return *this;
}

OptionHandle& OptionHandle::excludes(OptionHandle other) {
    state_->declared[index_].option->excludes(other.state_->declared[other.index_].option);
    return *this;
}

OptionHandle& OptionHandle::needs(OptionHandle other) {
    state_->declared[index_].option->needs(other.state_->declared[other.index_].option);
    return *this;
}

OptionHandle& OptionHandle::check(std::function<std::string(const std::string& value)> problem) {
    state_->declared[index_].problem = std::move(problem);
    return *this;
}

CommandParser::CommandParser(const Invocation& invocation)
    : invocation_(invocation), state_(std::make_unique<ParserState>()) {
    const Command& command = invocation.command;
    state_->app.name("vrk " + std::string(command.name));
    state_->app.description(std::string(command.summary));
    state_->app.footer(examplesText(command.examples));
}

CommandParser::~CommandParser() = default;

OptionHandle CommandParser::handleOf(std::size_t index) { return OptionHandle(*state_, index); }

OptionHandle CommandParser::addOption(std::string names, std::string& value, std::string description) {
    return handleOf(declare(*state_, state_->app.add_option(std::move(names), value, std::move(description)),
                            [&value] { return std::vector<std::string>{value}; }));
}

OptionHandle CommandParser::addOption(std::string names, std::vector<std::string>& values,
                                      std::string description) {
    CLI::Option* option = state_->app.add_option(std::move(names), values, std::move(description));
    // Every value given, not only the last (a "given twice" error for an
    // option of one value comes first).
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return handleOf(declare(*state_, option, [&values] { return values; }));
}

OptionHandle CommandParser::addOption(std::string names, unsigned& value, std::string description) {
    return handleOf(
        declare(*state_, addDecimalOption(state_->app, std::move(names), value, std::move(description)),
                [&value] { return std::vector<std::string>{std::to_string(value)}; }, true));
}

OptionHandle CommandParser::addOption(std::string names, std::uint64_t& value,
                                      std::string description) {
    return handleOf(
        declare(*state_, addDecimalOption(state_->app, std::move(names), value, std::move(description)),
                [&value] { return std::vector<std::string>{std::to_string(value)}; }, true));
}

OptionHandle CommandParser::addOption(std::string names,
                                      std::function<bool(const std::string& value)> store,
                                      std::string description) {
    CLI::Option* option = state_->app.add_option(
        std::move(names),
        [store = std::move(store)](const CLI::results_t& results) {
            return results.size() == 1 && store(results.front());
        },
        std::move(description));
    return handleOf(declare(*state_, option));
}

OptionHandle CommandParser::addFlag(std::string names, bool& value, std::string description) {
    return handleOf(declare(*state_, state_->app.add_flag(std::move(names), value, std::move(description)),
                            [&value] { return std::vector<std::string>{value ? "true" : "false"}; }));
}

std::optional<int> CommandParser::parse() {
    auto read = readArguments(*state_, invocation_.args);
    if (invocation_.reading) {
        recordReading(*state_, read, *invocation_.reading);
        return read ? 0 : kExitUsage;
    }
    if (!read) {
        reportUsageError(read.error(), commandUsage(invocation_.command));
        return kExitUsage;
    }
    if (read.value() == ArgumentsRead::Help) return printWhole(state_->app.help());
    return std::nullopt;
}

}  // namespace vrkcli
