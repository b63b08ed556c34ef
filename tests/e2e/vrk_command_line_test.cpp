// vrk's command line: usage errors, help, version, and vrk hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;

// The program is started as bin/vrk, which is why the checks on the whole workspace below expect
// that file beside the test's own.
platform::ProcessResult vrk(const e2e::Workspace& ws, const Args& args) {
    return ws.run(e2e::vrkPath(), "bin/vrk", args);
}

// Names a failing case in the test output. The quotes keep empty arguments and blanks visible:
// {"list", ""} is shown as vrk 'list' ''.
std::string shownLine(const Args& args) {
    std::string shown = "vrk";
    for (const auto& arg : args) shown += " '" + arg + "'";
    return shown;
}

// Text without a newline comes back whole, since find then gives npos, and empty text stays empty.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Every usage error: one line naming what is wrong, in vrk's words, then the
// usage; exit status 2, nothing on standard output, nothing created.
TEST(VrkCommandLine, UsageErrorsNameTheProblemAndShowTheUsage) {
    e2e::Workspace ws;
    // A readable archive, so that in the cases that name it the command line alone is at fault.
    ws.write("a.vrk", e2e::twoEntryArchive());
    struct Case {
        Args args;
        std::string error;  // the first line of standard error
    };
    // The expected lines are exact, suggestions included. A near miss such as "lsit" gets one,
    // "bogus" gets none, and "--no", which begins two options of extract, gets both. In "-lz" the
    // letters are taken one by one: list knows -l, so only -z is named. Where an option has a
    // short and a long form, the message uses the one that was typed, as with -C and --directory.
    const Case cases[] = {
        {{}, "vrk: no command given"},
        {{"bogus"}, "vrk: unknown command bogus"},
        {{"crate", "a.vrk", "dir"}, "vrk: unknown command crate; did you mean create?"},
        {{"lsit", "a.vrk"}, "vrk: unknown command lsit; did you mean list?"},
        {{"--bogus"}, "vrk: unknown option --bogus"},
        {{"--verison"}, "vrk: unknown option --verison; did you mean --version?"},
        {{"-x", "list", "a.vrk"}, "vrk: unknown option -x"},
        // An unknown option is named even when an argument is missing too.
        {{"hash", "-x"}, "vrk: unknown option -x"},
        {{"list", "a.vrk", "-x"}, "vrk: unknown option -x"},
        {{"list", "-lz", "a.vrk"}, "vrk: unknown option -z"},
        {{"list", "--nam", "n.txt", "a.vrk"}, "vrk: unknown option --nam; did you mean --names?"},
        {{"list", "--nmaes=n.txt", "a.vrk"}, "vrk: unknown option --nmaes; did you mean --names?"},
        {{"list", "--josn", "a.vrk"}, "vrk: unknown option --josn; did you mean --json?"},
        {{"list", "-json", "a.vrk"}, "vrk: unknown option -json; did you mean --json?"},
        {{"extract", "a.vrk", "--no"},
         "vrk: unknown option --no; did you mean --no-names or --no-progress?"},
        {{"extract", "a.vrk", "--to-stout"},
         "vrk: unknown option --to-stout; did you mean --to-stdout?"},
        {{"help", "lst"}, "vrk: unknown command lst; did you mean list?"},
        {{"help", "bogus"}, "vrk: unknown command bogus"},
        {{"list"}, "vrk: ARCHIVE is required"},
        {{"hash"}, "vrk: TEXT is required"},
        {{"check"}, "vrk: ARCHIVE is required"},
        {{"create", "new.vrk"}, "vrk: DIR is required"},
        {{"list", "--names"}, "vrk: option --names needs a FILE"},
        // A word starting with "-" is not taken as a value: no file "-l".
        {{"list", "a.vrk", "--names", "-l"}, "vrk: option --names needs a FILE"},
        {{"extract", "a.vrk", "-C"}, "vrk: option -C needs a DIR"},
        {{"list", "--json=yes", "a.vrk"}, "vrk: option --json takes no value"},
        {{"extract", "a.vrk", "-C", ""}, "vrk: empty DIR given to -C"},
        {{"extract", "a.vrk", "--directory="}, "vrk: empty DIR given to --directory"},
        {{"list", "--names=", "a.vrk"}, "vrk: empty FILE given to --names"},
        {{"list", ""}, "vrk: empty ARCHIVE given"},
        {{"create", "new.vrk", ""}, "vrk: empty DIR given"},
        {{"extract", "a.vrk", "-C", "x", "-C", "y"}, "vrk: option -C given twice"},
        {{"list", "--json", "-l", "a.vrk"}, "vrk: -l cannot be used with --json"},
        {{"list", "--no-names", "--names", "n.txt", "a.vrk"},
         "vrk: --names cannot be used with --no-names"},
        {{"extract", "a.vrk", "-O", "-C", "out"}, "vrk: -C cannot be used with -O"},
        {{"extract", "a.vrk", "--flat", "--to-stdout"}, "vrk: --to-stdout cannot be used with --flat"},
        {{"names", "a.vrk", "--guess"}, "vrk: --guess requires --guesses"},
        {{"check", "a.vrk", "extra"}, "vrk: unexpected argument extra"},
        {{"check", "a.vrk", "[a,b]"}, "vrk: unexpected argument [a,b]"},
        {{"help", "list", "extract"}, "vrk: unexpected argument extract"},
        // What the user typed is shown inert.
        {{"list", "--\x1b[2J"}, "vrk: unknown option --\\x1B[2J"},
    };
    for (const auto& c : cases) {
        const auto result = vrk(ws, c.args);
        const std::string shown = shownLine(c.args);
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_EQ(result.standardOutput, "") << shown;
        EXPECT_EQ(firstLine(result.standardError), c.error) << shown;
        const auto lines = e2e::linesOf(result.standardError);
        // An assertion that ends the test, because lines[1] is read next and does not exist if
        // only one line came out.
        ASSERT_EQ(lines.size(), 2u) << shown << ": " << result.standardError;
        EXPECT_EQ(lines[1].rfind("usage: vrk ", 0), 0u) << shown << ": " << lines[1];
    }
    // Checked once after all the cases, since they share the workspace: a new.vrk or an out
    // directory left by any of them would show up here.
    EXPECT_EQ(ws.files("."), (std::vector<std::string>{"a.vrk", e2e::programFile("bin/vrk")}));
}

TEST(VrkCommandLine, HelpAndVersionGoToStandardOutput) {
    e2e::Workspace ws;
    struct Case {
        Args args;
        std::string mentions;
    };
    // One word stands for each help text, so the rest of its wording can change without touching
    // this table.
    const Case cases[] = {
        {{"--help"}, "extract"},
        {{"-h"}, "create"},
        {{"help"}, "check"},
        {{"help", "list"}, "--json"},
        {{"list", "--help"}, "--json"},
        {{"extract", "-h"}, "--to-stdout"},
        {{"help", "create"}, "--verbose"},
        {{"check", "--help"}, "ARCHIVE"},
        {{"hash", "--help"}, "TEXT"},
        // Asking for help gets it, whatever else is wrong with the line.
        {{"list", "--bogus", "--help"}, "--json"},
        {{"extract", "-C", "-h"}, "--to-stdout"},
    };
    for (const auto& c : cases) {
        const auto result = vrk(ws, c.args);
        // front() needs at least one argument, so a row with empty args cannot be added here;
        // running vrk without a command is a usage error anyway.
        EXPECT_EQ(result.exitCode, 0) << c.args.front();
        EXPECT_EQ(result.standardError, "");
        EXPECT_NE(result.standardOutput.find(c.mentions), std::string::npos) << result.standardOutput;
    }
    const auto version = vrk(ws, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The parts are joined by the compiler, so VRK_VERSION has to be a string literal.
    EXPECT_EQ(version.standardOutput, "vrk " VRK_VERSION "\n");
}

// -j N: decimal digits, leading zeros and all, from 0 (one job per
// processor) to 256; anything else is a usage error that gives the range.
TEST(VrkCommandLine, JobsTakeADecimalCountUpTo256) {
    e2e::Workspace ws;
    ws.write("a.vrk", e2e::twoEntryArchive());
    // The output without -j is the reference: the number of jobs must change neither the bytes nor
    // their order.
    const auto all = vrk(ws, {"extract", "a.vrk", "-O"});
    ASSERT_EQ(all.exitCode, 0) << all.standardError;
    // "08" is the telling one among the leading zeros: read as octal it would be invalid. The
    // others cover both ends of the range, 0 and 256, and the value as a separate word, joined to
    // -j, or after "=".
    for (const Args& jobs : {Args{"-j", "0"}, Args{"-j", "08"}, Args{"-j", "010"}, Args{"-j1"},
                             Args{"--jobs=256"}, Args{"--jobs", "0003"}}) {
        Args args = {"extract", "a.vrk", "-O"};
        args.insert(args.end(), jobs.begin(), jobs.end());
        const auto result = vrk(ws, args);
        EXPECT_EQ(result.exitCode, 0) << shownLine(args) << ": " << result.standardError;
        EXPECT_EQ(result.standardOutput, all.standardOutput) << shownLine(args);
    }
    const std::string range = ": N must be a whole number from 0 to 256";
    struct Case {
        Args args;
        std::string error;
    };
    // 257 is the first count past the range, and 4294967296 is 2^32, which would turn into an
    // acceptable 0 if cut to 32 bits. A minus sign gives two different errors: in "--jobs=-1" the
    // value is attached and fails the range, while a separate "-1" starts with "-" and is not
    // taken as a value at all. The blank in " 4" is kept, hence the two spaces in its message.
    const Case cases[] = {
        {{"extract", "a.vrk", "-j", "257"}, "vrk: invalid value 257 for -j" + range},
        {{"create", "b.vrk", ".", "--jobs=4294967296"},
         "vrk: invalid value 4294967296 for --jobs" + range},
        {{"rm", "a.vrk", "x", "-j", "0x10"}, "vrk: invalid value 0x10 for -j" + range},
        {{"update", "a.vrk", ".", "--jobs=-1"}, "vrk: invalid value -1 for --jobs" + range},
        {{"names", "a.vrk", "-j", " 4"}, "vrk: invalid value  4 for -j" + range},
        {{"extract", "a.vrk", "-j", "-1"}, "vrk: option -j needs an N"},
    };
    for (const auto& c : cases) {
        const auto result = vrk(ws, c.args);
        EXPECT_EQ(result.exitCode, 2) << shownLine(c.args);
        EXPECT_EQ(result.standardOutput, "") << shownLine(c.args);
        EXPECT_EQ(firstLine(result.standardError), c.error) << shownLine(c.args);
    }
    // The create case names b.vrk, which must not appear: the count is refused before any output
    // is made.
    EXPECT_EQ(ws.files("."), (std::vector<std::string>{"a.vrk", e2e::programFile("bin/vrk")}));
}

// "--" before the command ends vrk's own options: the next word is the
// command, even one that looks like an option.
TEST(VrkCommandLine, DoubleDashEndsTheProgramsOptions) {
    e2e::Workspace ws;
    ws.write("a.vrk", e2e::twoEntryArchive());
    // The plain call is the reference for the same command after "--".
    const auto listed = vrk(ws, {"list", "a.vrk"});
    ASSERT_EQ(listed.exitCode, 0) << listed.standardError;
    const auto afterDashes = vrk(ws, {"--", "list", "a.vrk"});
    EXPECT_EQ(afterDashes.exitCode, 0) << afterDashes.standardError;
    EXPECT_EQ(afterDashes.standardOutput, listed.standardOutput);
    EXPECT_EQ(afterDashes.standardError, "");

    struct Case {
        Args args;
        std::string error;
    };
    // Only the first "--" is used up. A second one is the command word itself, and "--help" after
    // it is looked up as a command, so no help is shown.
    const Case cases[] = {
        {{"--"}, "vrk: no command given"},
        {{"--", "--help"}, "vrk: unknown command --help; did you mean help?"},
        {{"--", "--", "list", "a.vrk"}, "vrk: unknown command --"},
    };
    for (const auto& c : cases) {
        const auto result = vrk(ws, c.args);
        EXPECT_EQ(result.exitCode, 2) << shownLine(c.args);
        EXPECT_EQ(result.standardOutput, "") << shownLine(c.args);
        EXPECT_EQ(firstLine(result.standardError), c.error) << shownLine(c.args);
    }
}

// The commands vrk --help lists.
std::vector<std::string> listedCommands(const e2e::Workspace& ws) {
    // Reads the names from the help text, so a command added there is tested without a change
    // here. The result is empty if the "Commands:" heading is absent.
    const auto lines = e2e::linesOf(vrk(ws, {"--help"}).standardOutput);
    std::vector<std::string> commands;
    auto line = std::find(lines.begin(), lines.end(), "Commands:");
    if (line != lines.end()) ++line;
    // The list ends at the first line not indented by two spaces. A name runs from column 2 to the
    // next space: in "  list  ..." that space is at 6, and 6 - 2 gives the four letters of "list".
    for (; line != lines.end() && line->starts_with("  "); ++line)
        commands.push_back(line->substr(2, line->find(' ', 2) - 2));
    return commands;
}

TEST(VrkCommandLine, EveryCommandsHelpEndsWithExamplesOfIt) {
    e2e::Workspace ws;
    const auto commands = listedCommands(ws);
    // Guards the loop below, which would pass without checking anything if no command had been
    // found.
    EXPECT_GE(commands.size(), 7u);
    for (const auto& command : commands) {
        const auto result = vrk(ws, {command, "--help"});
        EXPECT_EQ(result.exitCode, 0) << command;
        const auto lines = e2e::linesOf(result.standardOutput);
        const auto heading = std::find(lines.begin(), lines.end(), "Examples:");
        // Has to end the test: without the heading the count below would be -1 turned into a huge
        // unsigned number, and heading + 1 would lie beyond the end.
        ASSERT_NE(heading, lines.end()) << result.standardOutput;
        // Every line after the heading counts as an example, so nothing else may follow the
        // examples in the help.
        const auto examples = static_cast<std::size_t>(lines.end() - heading - 1);
        EXPECT_GE(examples, 2u) << command;
        EXPECT_LE(examples, 3u) << command;
        for (auto example = heading + 1; example != lines.end(); ++example) {
            // The space after the command keeps a longer name that begins the same way from
            // passing. Each example also carries its explanation on the same line, after "  # ".
            EXPECT_EQ(example->rfind("  vrk " + command + " ", 0), 0u) << *example;
            EXPECT_NE(example->find("  # "), std::string::npos) << *example;
        }
    }
}

// Arguments reach the command exactly as given: CLI11 on its own splits
// "[a,b]" into a and b and drops "[]" for an argument that may be given
// several times.
TEST(VrkCommandLine, ArgumentsAreTakenLiterally) {
    e2e::Workspace ws;
    const Args texts = {"[a,b]", "[]", "[!a,b]", "a,b", "[", "]", "-x"};
    // The same texts as above plus "--", which lets "-x" through as a text and is not hashed
    // itself. The expected output is built from the list without it, one line per text in the
    // order given. Widening each char to one UTF-16 unit, as done there, is right only because the
    // texts are ASCII.
    Args args = {"hash", "[a,b]", "[]", "[!a,b]", "a,b", "[", "]", "--", "-x"};
    std::string expected;
    for (const auto& text : texts)
        expected += e2e::hex(vrk::hashName(std::u16string(text.begin(), text.end()))) + "  " + text + "\n";
    const auto hashed = vrk(ws, args);
    EXPECT_EQ(hashed.exitCode, 0) << hashed.standardError;
    EXPECT_EQ(hashed.standardOutput, expected);

    // Files in the root named a, b, "," and x.
    const vrk::NameHash root = vrk::hashName(u"");
    // The data tell the entries apart when extract joins them on standard output. The archive and
    // the list have bracketed names themselves, so file arguments are tested for splitting as well
    // as patterns.
    ws.write("[x,y]", e2e::packedArchive({{root, vrk::hashName(u"a"), "A"},
                                          {root, vrk::hashName(u"b"), "B"},
                                          {root, vrk::hashName(u","), ","},
                                          {root, vrk::hashName(u"x"), "X"}}));
    // The empty first line lists the root's name. Without it the directory's hash would be
    // unlisted and stand in the paths as hex.
    ws.write("[names]", "\na\nb\n,\nx\n");
    const auto listed = vrk(ws, {"list", "--names", "[names]", "[x,y]"});
    EXPECT_EQ(listed.exitCode, 0) << listed.standardError;
    EXPECT_EQ(listed.standardOutput, "a\nb\n,\nx\n");

    struct Case {
        std::string pattern;
        int exitCode;
        std::string data;
        std::string error;
    };
    // "[a,b]" reaches the matcher as one set holding a, the comma and b, so three entries come
    // out. Split into a and b it would lose the comma's entry and give "AB". "[!a,b]" is the
    // complement, which leaves only x.
    const Case cases[] = {
        {"[a,b]", 0, "AB,", ""},
        {"[!a,b]", 0, "X", ""},
        {"[]", 1, "", "vrk: []: no entry matches\n"},
    };
    for (const auto& c : cases) {
        // The list is given with "=" here and as a separate word above, so both forms are shown to
        // keep the brackets.
        const auto extracted = vrk(ws, {"extract", "--names=[names]", "[x,y]", c.pattern, "-O"});
        EXPECT_EQ(extracted.exitCode, c.exitCode) << c.pattern;
        EXPECT_EQ(extracted.standardOutput, c.data) << c.pattern;
        EXPECT_EQ(extracted.standardError, c.error) << c.pattern;
    }
}

TEST(VrkHash, PrintsTheHashAListLineWouldGive) {
    e2e::Workspace ws;
    // An empty text is a valid argument here, unlike an empty ARCHIVE or DIR, because it is the
    // root's name.
    const auto result = vrk(ws, {"hash", "", "/data/maps", "LEVEL1.BIN", "level1.bin\t", "0000abcd"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    // The root, a directory, letter case ignored, a trailing control
    // character dropped, and a hex-looking text hashed as text, as a list
    // line is.
    EXPECT_EQ(result.standardOutput,
              "00001505  \n"
              "c0642eee  /data/maps\n"
              "23cc8355  LEVEL1.BIN\n"
              "23cc8355  level1.bin\\x09\n"
              "aa89ad8f  0000abcd\n");
}

TEST(VrkHash, WarnsAboutTextsNoListLineHolds) {
    e2e::Workspace ws;
    const std::string longName(256, 'x');
    // The two lengths sit on either side of the limit: 255 is accepted silently and 256 draws the
    // warning. Both are still hashed, and the exit status stays 0.
    const auto result = vrk(ws, {"hash", std::string(255, 'x'), longName});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(std::count(result.standardOutput.begin(), result.standardOutput.end(), '\n'), 2);
    EXPECT_EQ(result.standardError.rfind("vrk: warning: " + longName + " is longer than the 255", 0), 0u)
        << result.standardError;
    // A single line in all shows that the text of 255 characters caused no warning.
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
}

}  // namespace
