// What create and update share: reading DIR as it is packed (the archive
// must not lie inside it; --exclude leaves paths out) and writing the
// archive with a progress line.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/source_tree.h"
#include "report/diagnostics.h"

namespace vrkcli {

// --exclude PATTERN, as often as wanted.
void addExcludeOption(CLI::App& app, std::vector<std::string>& patterns);

// --names FILE and --no-names: the list the packed tree's names go to.
struct PackedNamesOptions {
    std::string list;
    bool none = false;
};
void addPackedNamesOptions(CLI::App& app, PackedNamesOptions& options, std::string description);

// The list's path (names.txt beside the archive unless --names says),
// empty with --no-names; nothing, with an error, when the list is the
// archive or another name of it.
std::optional<std::u16string> packedNamesList(const std::u16string& archive,
                                              const PackedNamesOptions& options,
                                              report::Diagnostics& diagnostics);

// The files below root as they are packed into archive, less what exclude
// selects; warnings and the one error line go to diagnostics.
std::optional<pack::SourceTree> walkPackedTree(const std::u16string& archive,
                                               const std::u16string& root,
                                               const std::vector<std::string>& exclude,
                                               report::Diagnostics& diagnostics);

// Lays the tree out and writes it to archive (see pack::writeArchive), with
// a progress line unless noProgress; written is called for each file
// written, beforeRename (the name list) before the archive is put in
// place. False, with the error reported, when nothing was written.
bool writePackedArchive(pack::SourceTree& tree, const std::u16string& archive, bool noProgress,
                        const pack::FileWritten& written, const pack::KeptArchive* kept,
                        unsigned jobs, report::Diagnostics& diagnostics,
                        const pack::BeforeRename& beforeRename = {});

}  // namespace vrkcli
