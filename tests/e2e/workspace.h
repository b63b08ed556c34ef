// A fresh temporary working directory for one end-to-end test, with the
// programs installed into it, and helpers to make archives and read trees.
#pragma once

#include <cstdint>
#include <compare>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "platform/process.h"
#include "tests/fixtures/archive_bytes.h"

namespace e2e {

namespace fs = std::filesystem;

using fixtures::ArchiveEntry;
using fixtures::entriesOf;
using fixtures::EntrySpec;
using fixtures::packedArchive;
using fixtures::rawArchive;
using fixtures::twoEntryArchive;

class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const fs::path& root() const { return root_; }
    fs::path path(std::string_view relative) const;

    void write(std::string_view relative, std::string_view bytes) const;
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const;

    // Links that multiply a tree: root and levels/1 .. levels/(depth - 1)
    // each hold `links` links (a, b, ...) to the next level down, so that
    // links^depth paths lead to levels/depth, which is created empty.
    void linkLevels(std::string_view root, int depth, int links) const;

    // Every file below relative (or that is a link), as sorted paths
    // relative to it with "/" separators.
    std::vector<std::string> files(std::string_view relative = "archive.vrk.out") const;

    // Copies a built program to relative (creating its directory) and runs it
    // from the workspace as "relative args...". On Windows the program is
    // relative plus ".exe", started as that path with backslashes.
    platform::ProcessResult run(const std::string& builtProgram, std::string_view relative,
                                const std::vector<std::string>& args = {}) const;
    // Places a built program at relative (on Windows with ".exe") without
    // running it.
    void install(const std::string& builtProgram, std::string_view relative) const;
    // The same with command taken as it is, for the file and for the
    // program's own path (args[0]).
    platform::ProcessResult runAs(const std::string& builtProgram, std::string_view command,
                                  const std::vector<std::string>& args = {}) const;

private:
    fs::path root_;
};

// The hex name of a hash, as narrow text.
std::string hex(vrk::NameHash hash);
// The lines of a program's output, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// An ASCII test path as the UTF-16 the libraries take.
std::u16string widePath(const fs::path& path);

// The built programs.
std::string unpackerPath();
std::string packerPath();
std::string vrkPath();

// The file that run() installs for relative: relative itself, on Windows
// with ".exe".
std::string programFile(std::string_view relative);

// A program path from the build as this platform opens it: under Wine the
// POSIX path /x/y becomes Z:\x\y.
std::string builtProgramPath(std::string path);

}  // namespace e2e
