// vrk names -j N: what a run writes (standard output, the report, the
// files of -o, --merge and --guesses) is the same byte for byte for every
// number of threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/workspace.h"

namespace {

using Args = std::vector<std::string>;

vrk::NameHash dir(std::u16string_view text) { return vrk::directoryHash(text); }
vrk::NameHash file(std::u16string_view text) { return vrk::fileNameHash(text); }

// Levels, sounds and a script that names them: many small entries that go
// several to a piece of work, a script of more than two pieces (1 MiB
// each) whose references run across the pieces' bounds in UTF-8 and in
// UTF-16LE, an entry of no data, and one whose data run past the end of
// the archive. The sounds are named only by the program, to scan.
class VrkNamesJobs : public ::testing::Test {
protected:
    VrkNamesJobs() {
        std::vector<e2e::EntrySpec> entries;
        for (int i = 0; i < 60; ++i) {
            const std::string number = std::to_string(100 + i);
            const std::u16string level = u"level" + std::u16string(number.begin(), number.end()) +
                                         u".bin";
            const std::string next = "level" + std::to_string(101 + i) + ".bin";
            entries.push_back({dir(u"/data/maps"), file(level),
                               std::string(3000 + 97 * i, '\x01') + "\"next " + next + "\" " +
                                   std::string(500, '\0')});
        }
        const std::string across = "\"data/maps/across.bin\"";
        std::string script = "load \"data/maps/level100.bin\"\n";
        script += std::string((1 << 20) - script.size() - across.size() / 2, ' ') + across;
        script += std::string((1 << 20) - 7, '\x02') + std::string(2, '\0') +
                  fixtures::utf16le(u"\"gfx\\wide\\across.dds\"") + std::string(2, '\0');
        script += std::string(300000, '\n');
        entries.push_back({dir(u"/scripts"), file(u"main.lua"), script});
        entries.push_back({dir(u"/data/maps"), file(u"across.bin"), ""});
        entries.push_back({dir(u"/gfx/wide"), file(u"across.dds"), std::string("DDS \x7c\0\0\0", 8)});
        entries.push_back({dir(u"/sounds"), file(u"jump.wav"), std::string("RIFF\x24\0\0\0WAVEfmt ", 16)});
        entries.push_back({dir(u"/sounds"), file(u"land.wav"), std::string("RIFF\x24\0\0\0WAVEfmt ", 16)});
        // The same archive with one more entry, whose data run past its end.
        const std::string packed = e2e::packedArchive(entries);
        std::vector<vrk::EntryFields> table;
        std::uint32_t offset = 4 + 16 * static_cast<std::uint32_t>(entries.size() + 1);
        for (const e2e::EntrySpec& entry : entries) {
            const auto size = static_cast<std::uint32_t>(entry.data.size());
            table.push_back({offset, size, entry.dirHash, entry.nameHash});
            offset += size;
        }
        table.push_back({offset + 10, 100, dir(u"/sounds"), file(u"lost.wav")});
        const std::string data = packed.substr(4 + 16 * entries.size());
        ws.write("game.vrk",
                 e2e::rawArchive(static_cast<std::uint32_t>(table.size()), table, data));
        ws.write("program.bin",
                 std::string("\x7F" "ELF\0\"sounds/jump.wav\"\0\"sounds/land.wav\"\0", 40));
        ws.write("install/readme.txt", "see \"data/maps/level130.bin\"");
        ws.write("install/bin/game", ws.read("program.bin"));
        ws.write("names.txt", "/data/maps\nlevel100.bin\n");
    }
    platform::ProcessResult vrk(const Args& args) {
        return ws.run(e2e::vrkPath(), "bin/vrk", args);
    }
    e2e::Workspace ws;
};

TEST_F(VrkNamesJobs, WriteTheSameForEveryNumberOfThreads) {
    struct Case {
        Args args;
        std::vector<std::string> files;  // written by the run
        std::string found;               // a line the output holds
    };
    const Case cases[] = {
        {{"names", "game.vrk", "--no-names"}, {}, "across.bin\n"},
        {{"names", "game.vrk", "--no-names", "--scan", "program.bin", "--scan", "install"},
         {},
         "jump.wav\n"},
        {{"names", "game.vrk", "--merge", "-o", "merged.txt"}, {"merged.txt"}, "across.dds\n"},
        {{"names", "game.vrk", "--no-names", "-o", "out.txt", "--guess", "--guesses",
          "guesses.txt"},
         {"out.txt", "guesses.txt"},
         "level159.bin\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Args one = c.args;
        one.insert(one.end(), {"-j", "1"});
        const auto single = vrk(one);
        ASSERT_EQ(single.exitCode, 0) << single.standardError;
        EXPECT_NE(single.standardError.find(
                      "vrk: entry 65: data run past the end of game.vrk; not searched\n"),
                  std::string::npos)
            << single.standardError;
        std::vector<std::string> files;
        for (const std::string& name : c.files) files.push_back(ws.read(name));
        const std::string written = c.files.empty() ? single.standardOutput : files.front();
        EXPECT_NE(written.find(c.found), std::string::npos) << written;
        for (const char* jobs : {"--jobs=2", "-j4", "-j7"}) {
            for (const std::string& name : c.files) ws.write(name, "");
            Args many = c.args;
            many.push_back(jobs);
            const auto result = vrk(many);
            EXPECT_EQ(result.exitCode, single.exitCode) << jobs;
            EXPECT_EQ(result.standardOutput, single.standardOutput) << jobs;
            EXPECT_EQ(result.standardError, single.standardError) << jobs;
            for (std::size_t i = 0; i < c.files.size(); ++i)
                EXPECT_EQ(ws.read(c.files[i]), files[i]) << jobs << " " << c.files[i];
        }
    }
}

}  // namespace
