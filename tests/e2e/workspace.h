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

namespace e2e {

namespace fs = std::filesystem;

struct EntrySpec {
    vrk::NameHash dirHash = 0;
    vrk::NameHash nameHash = 0;
    std::string data;
};

// An archive as the packer lays it out: data back to back in table order.
std::string packedArchive(const std::vector<EntrySpec>& entries);

// An archive with the given table, count and data area taken as they are.
std::string rawArchive(std::uint32_t count, const std::vector<vrk::EntryFields>& table,
                       std::string_view data);

// The 41-byte archive of a.txt ("abc") in the root and sub/B.BIN (01 02).
std::string twoEntryArchive();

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

    // Every file below relative (or that is a link), as sorted paths
    // relative to it with "/" separators.
    std::vector<std::string> files(std::string_view relative = "archive.vrk.out") const;

    // Copies a built program to relative (creating its directory) and runs it
    // from the workspace as "relative args...". On Windows the program is
    // relative plus ".exe", started as that path with backslashes.
    platform::ProcessResult run(const std::string& builtProgram, std::string_view relative,
                                const std::vector<std::string>& args = {}) const;
    // The same with command taken as it is, for the file and for the
    // program's own path (args[0]).
    platform::ProcessResult runAs(const std::string& builtProgram, std::string_view command,
                                  const std::vector<std::string>& args = {}) const;

private:
    fs::path root_;
};

// The built programs.
std::string unpackerPath();
std::string packerPath();

// The file that run() installs for relative: relative itself, on Windows
// with ".exe".
std::string programFile(std::string_view relative);

// A program path from the build as this platform opens it: under Wine the
// POSIX path /x/y becomes Z:\x\y.
std::string builtProgramPath(std::string path);

// An archive's entries as (dirHash, nameHash, data), from each entry's own
// offset; the count and table must be whole.
struct ArchiveEntry {
    vrk::NameHash dirHash = 0;
    vrk::NameHash nameHash = 0;
    std::string data;
    friend auto operator<=>(const ArchiveEntry&, const ArchiveEntry&) = default;
};
std::vector<ArchiveEntry> entriesOf(std::string_view archive);

}  // namespace e2e
