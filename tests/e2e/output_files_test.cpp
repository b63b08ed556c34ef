// Files a command writes by name and its standard output: what stands at
// an output's path decides how it is written (a file or nothing: replaced
// whole; a link: what it leads to is replaced and the link stays; a FIFO
// or device: written in place; a directory: refused), no output may be a
// file the command reads or another output, and every failure of standard
// output is reported, but for a reader that closed its pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The two kinds of name go through different hash functions, so a name given to the wrong helper
// would make an entry with another hash. An empty directory text stands for the root, as for
// readme.txt below.
vrk::NameHash dir(std::u16string_view text) { return vrk::directoryHash(text); }
vrk::NameHash file(std::u16string_view text) { return vrk::fileNameHash(text); }

class OutputFiles : public ::testing::Test {
protected:
    // The text of readme.txt quotes the path of the other entry, so the search can recover
    // /data/maps and level1.bin from the archive's own data. Nothing there mentions readme.txt
    // itself, whose name comes from list.txt.
    OutputFiles() {
        ws.write("game.vrk",
                 e2e::packedArchive({
                     {dir(u"/data/maps"), file(u"level1.bin"), "level"},
                     {dir(u""), file(u"readme.txt"), "Maps: \"data/maps/level1.bin\"\n"},
                 }));
        ws.write("program.bin", "\"sounds/jump.wav\"");
        ws.write("list.txt", "readme.txt\n");
    }
    platform::ProcessResult vrk(const Args& args) const {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }
    // The lines the search writes for game.vrk with no list.
    std::string foundLines() const {
        // The checks are EXPECT because ASSERT returns no value and can't be used in a function
        // that returns a string. Empty output is a failure here, since a test comparing a file
        // with it would then pass on an empty file.
        const auto result = vrk({"names", "game.vrk"});
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_NE(result.standardOutput, "");
        return result.standardOutput;
    }
    // GoogleTest builds the fixture anew for each test, so what one test overwrites or plants is
    // not seen by the next.
    e2e::Workspace ws;
};

// Each case appends its arguments to "names game.vrk", so the first one runs "names game.vrk -o
// game.vrk". The first three pair an output with an input; the last pairs two outputs at a path
// where no file exists yet, so the clash has to be found without a file to compare.
TEST_F(OutputFiles, AnOutputThatIsAnInputOrAnotherOutputIsRefusedBeforeAnything) {
    struct Case {
        Args args;
        std::string error;
    };
    const Case cases[] = {
        {{"-o", "game.vrk"},
         "vrk: -o game.vrk is the archive game.vrk, which this command reads; nothing written\n"},
        {{"--scan", "program.bin", "-o", "program.bin"},
         "vrk: -o program.bin is --scan file program.bin, which this command reads; nothing "
         "written\n"},
        {{"--names", "list.txt", "-o", "list.txt"},
         "vrk: -o list.txt is the name list list.txt, which this command reads; nothing "
         "written\n"},
        {{"-o", "x.txt", "--guess", "--guesses", "x.txt"},
         "vrk: --guesses x.txt is -o x.txt, which this command also writes; nothing written\n"},
    };
    const std::string archive = ws.read("game.vrk");
    for (const Case& c : cases) {
        Args args = {"names", "game.vrk"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = vrk(args);
        EXPECT_EQ(result.exitCode, 1) << c.error;
        EXPECT_EQ(result.standardError, c.error);
        EXPECT_EQ(result.standardOutput, "");
        // Every input is compared after each case, not just the one the case names, and x.txt must
        // not appear even as an empty file.
        EXPECT_EQ(ws.read("game.vrk"), archive);
        EXPECT_EQ(ws.read("program.bin"), "\"sounds/jump.wav\"");
        EXPECT_EQ(ws.read("list.txt"), "readme.txt\n");
        EXPECT_FALSE(ws.exists("x.txt"));
    }
}

TEST_F(OutputFiles, TheListThatMergeExtendsMayBeItsOutput) {
    // The same pair of arguments without --merge is refused in the test above. Here the old line
    // must come first in the result, so the list has to be read before its replacement takes its
    // place.
    const auto result = vrk({"names", "game.vrk", "--names", "list.txt", "--merge", "-o", "list.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(ws.read("list.txt"), "readme.txt\n\n/data/maps\nlevel1.bin\n");
}

TEST_F(OutputFiles, ADirectoryIsRefused) {
    // The nested directory shows that the refusal neither emptied nor replaced out.d.
    fs::create_directories(ws.path("out.d/inside"));
    const auto result = vrk({"names", "game.vrk", "-o", "out.d"});
    EXPECT_EQ(result.exitCode, 1);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // system's reason after it is left open, and the next check holds the message to one line.
    EXPECT_EQ(result.standardError.rfind("vrk: can't write out.d: ", 0), 0u) << result.standardError;
    EXPECT_EQ(e2e::linesOf(result.standardError).size(), 1u);
    EXPECT_TRUE(fs::is_directory(ws.path("out.d/inside")));
}

#ifdef _WIN32
// Both outputs name the same device, in different case, and are still accepted, while two outputs
// to one ordinary file are refused.
TEST_F(OutputFiles, TheNullDeviceIsWrittenInPlace) {
    const auto result = vrk({"names", "game.vrk", "-o", "NUL", "--guess", "--guesses", "nul"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
    for (const std::string& left : ws.files("."))
        EXPECT_EQ(left.find(".tmp-"), std::string::npos) << left;
}
#else
// The two paths differ as text, so the clash shows only once the link is resolved. The message
// keeps the path as the user gave it.
TEST_F(OutputFiles, ALinkToAnInputIsThatInput) {
    fs::create_symlink("game.vrk", ws.path("link.vrk"));
    const auto result = vrk({"names", "game.vrk", "-o", "link.vrk"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError,
              "vrk: -o link.vrk is the archive game.vrk, which this command reads; nothing "
              "written\n");
    EXPECT_TRUE(fs::is_symlink(ws.path("link.vrk")));
}

TEST_F(OutputFiles, WhatStandsAtThePathDecidesHowItIsWritten) {
    const std::string lines = foundLines();
    struct Case {
        std::string what;
        std::function<void(const e2e::Workspace&)> plant;
        std::string written;  // the file that receives the lines
    };
    const Case cases[] = {
        {"nothing", [](const e2e::Workspace&) {}, "out.txt"},
        {"an old file", [](const e2e::Workspace& w) { w.write("out.txt", "old"); }, "out.txt"},
        {"a link to a file",
         [](const e2e::Workspace& w) {
             w.write("real.txt", "old");
             fs::create_symlink("real.txt", w.path("out.txt"));
         },
         "real.txt"},
        {"a chain of links into a directory",
         [](const e2e::Workspace& w) {
             w.write("d/real.txt", "old");
             fs::create_symlink("d/real.txt", w.path("mid.txt"));
             fs::create_symlink("mid.txt", w.path("out.txt"));
         },
         "d/real.txt"},
        {"a link to nothing yet",
         [](const e2e::Workspace& w) { fs::create_symlink("made.txt", w.path("out.txt")); },
         "made.txt"},
    };
    for (const Case& c : cases) {
        // A workspace for each case, because out.txt and the link targets of an earlier case would
        // change what stands at the path.
        e2e::Workspace fresh;
        fresh.write("game.vrk", ws.read("game.vrk"));
        c.plant(fresh);
        // Taken before the run and compared after it: a link must still be a link, and a plain
        // file must not have become one. The test does not follow the link, so one that leads
        // nowhere yet counts too.
        const bool link = fs::is_symlink(fresh.path("out.txt"));
        const auto result = fresh.run(e2e::vrkPath(), "bin/vrk", {"names", "game.vrk", "-o", "out.txt"});
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.standardError;
        EXPECT_EQ(fresh.read(c.written), lines) << c.what;
        EXPECT_EQ(fs::is_symlink(fresh.path("out.txt")), link) << c.what;
        for (const std::string& left : fresh.files("."))
            EXPECT_EQ(left.find(".tmp-"), std::string::npos) << c.what << ": " << left;
    }
}

TEST_F(OutputFiles, DevicesAndFifosAreWrittenInPlace) {
    const std::string lines = foundLines();
    // A device behind a link: were it replaced, the link would be.
    fs::create_symlink("/dev/null", ws.path("null"));
    auto result = vrk({"names", "game.vrk", "-o", "null", "--guess", "--guesses", "null"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_TRUE(fs::is_symlink(ws.path("null")));
    // Run as root, a command that replaced its output could turn the device itself into a regular
    // file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Without the FIFO the command would just create a regular file, so the test stops here,
    // before the reader thread starts.
    ASSERT_EQ(platform::runProcess("/usr/bin/mkfifo", {"mkfifo", "out.fifo"}, ws.root().string()).exitCode, 0);
    std::string received;
    // Opening a FIFO blocks until its other end is opened too, so the reader needs a thread of its
    // own beside the command. It reads until the writer closes its end.
    std::thread reader([&] {
        std::ifstream in(ws.path("out.fifo"), std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    result = vrk({"names", "game.vrk", "-o", "out.fifo"});
    // Joined before received is looked at, since the thread writes that string without a lock.
    reader.join();
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(received, lines);
    EXPECT_EQ(fs::status(ws.path("out.fifo")).type(), fs::file_type::fifo);

}

TEST_F(OutputFiles, AListThatIsNoRegularFileIsLeftOutOfTheMergeAsOfTheReading) {
    // Were /dev/zero copied, the output would never end: the file-size
    // limit turns that into a failure instead of a full disk.
    fs::create_symlink("/dev/zero", ws.path("names.txt"));
    // The merge must give what a run without any list gives. This run also comes first because the
    // test never installs the program itself, and the shell commands below start bin/vrk directly.
    const std::string lines = [&] {
        const auto plain = vrk({"names", "game.vrk", "--no-names"});
        return plain.standardOutput;
    }();
    for (const std::string output : {"-o out.txt", ""}) {
        const auto result = platform::runProcess(
            "/bin/sh", {"sh", "-c", "ulimit -f 1000; exec bin/vrk names game.vrk --merge " + output},
            ws.root().string());
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(e2e::linesOf(result.standardError).front(),
                  "vrk: names.txt: can't read the name list: not a regular file; going on "
                  "without it");
        EXPECT_EQ(output.empty() ? result.standardOutput : ws.read("out.txt"), lines);
    }
}

// Runs a shell command line in the workspace, with vrk installed at bin/vrk.
platform::ProcessResult shell(const e2e::Workspace& ws, const std::string& line) {
    // Bash rather than sh, because the pipe test reads PIPESTATUS, which is a bash array.
    ws.install(e2e::vrkPath(), "bin/vrk");
    return platform::runProcess("/bin/bash", {"bash", "-c", line}, ws.root().string());
}

TEST_F(OutputFiles, EveryFailureOfStandardOutputIsOneErrorLine) {
    ws.write("names.txt", "\n/data/maps\n");
    const std::string commands[] = {
        "list game.vrk",  "list -l game.vrk", "list --json game.vrk", "check game.vrk",
        "hash readme.txt", "names game.vrk",  "extract game.vrk -O",  "--help",
        "--version",      "help list",
    };
    for (const std::string& command : commands) {
        // Every write to /dev/full fails with "No space left on device". Short outputs such as
        // --version are in the list because a buffered write may fail only when it is flushed at
        // the end.
        const auto result = shell(ws, "exec bin/vrk " + command + " > /dev/full");
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_EQ(result.standardError,
                  "vrk: standard output: write failed: No space left on device\n")
            << command;
    }
}

TEST_F(OutputFiles, AReaderThatClosesThePipeEndsTheCommandQuietly) {
    std::vector<fixtures::EntrySpec> entries;
    // With a line for each entry, 50000 lines exceed the 64 KiB a Linux pipe holds by default even
    // at two bytes a line. The command is thus still writing when head leaves after one byte; a
    // short listing could finish first and exit with 0.
    for (vrk::NameHash i = 0; i < 50000; ++i) entries.push_back({i, i, ""});
    ws.write("big.vrk", e2e::packedArchive(entries));
    struct Case {
        std::string setup;
        std::string status;  // of vrk in the pipe
    };
    // 141 is 128 + 13, the number of SIGPIPE. An ignored signal stays ignored in the programs the
    // shell starts, so in the second case the write returns an error instead and the command ends
    // with its own status.
    const Case cases[] = {
        {"", "141"},               // killed by SIGPIPE, as other tools are
        {"trap '' PIPE; ", "1"},  // the signal ignored: the write fails, quietly
    };
    for (const Case& c : cases) {
        // The status of a pipeline is that of its last command, here head, so the one of vrk is
        // taken from PIPESTATUS.
        const auto result = shell(ws, c.setup +
                                          "bin/vrk list big.vrk 2>err.txt | head -c 1 >/dev/null; "
                                          "echo ${PIPESTATUS[0]}");
        EXPECT_EQ(result.standardOutput, c.status + "\n") << c.setup;
        EXPECT_EQ(ws.read("err.txt"), "") << c.setup;
    }
}

TEST_F(OutputFiles, DataGoToAFileOpenForAppending) {
    // Past the copy buffer, the data go through the kernel's copy, which a
    // file open for appending refuses.
    std::string big(3 << 20, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two, so a block copied twice
    // or to the wrong offset shows up as a difference.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    // The short second entry checks that data written after the large copy land behind it and not
    // over it.
    ws.write("big.vrk", e2e::packedArchive({{1, 2, big}, {1, 3, "tail"}}));
    ws.write("out.bin", "head");
    const auto result = shell(ws, "exec bin/vrk extract big.vrk -O >> out.bin");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    // A plain comparison, as EXPECT_EQ would print both 3 MiB strings on failure.
    EXPECT_TRUE(ws.read("out.bin") == "head" + big + "tail");
}
#endif

}  // namespace
