// What create and update share: reading DIR as it is packed (the archive
// must not lie inside it; --exclude leaves paths out) and writing the
// archive with a progress line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/source_tree.h"
#include "report/diagnostics.h"
#include "vrk/command_parser.h"

namespace vrkcli {

// --exclude PATTERN, as often as wanted.
void addExcludeOption(CommandParser& parser, std::vector<std::string>& patterns);
// --exclude-backups: leave out files that look like editors' leftovers.
void addExcludeBackupsOption(CommandParser& parser, bool& excludeBackups);

// --names FILE and --no-names: the list the packed tree's names go to.
struct PackedNamesOptions {
    std::string list;
    bool none = false;
};
void addPackedNamesOptions(CommandParser& parser, PackedNamesOptions& options,
                           std::string description);

// The list's path (names.txt beside the archive unless --names says),
// empty with --no-names; nothing, with an error, when the list is the
// archive or another name of it.
std::optional<std::u16string> packedNamesList(const std::u16string& archive,
                                              const PackedNamesOptions& options,
                                              report::Diagnostics& diagnostics);

// Which files of the tree are walked, beyond --exclude.
struct WalkedParts {
    // Paths below the root, "/"-separated; only what lies there is walked.
    // Null: all of the tree.
    const std::vector<std::u16string>* parts = nullptr;
    bool excludeBackups = false;  // --exclude-backups
};

// The files below root as they are packed into archive, less what exclude
// selects; warnings and the one error line go to diagnostics.
std::optional<pack::SourceTree> walkPackedTree(const std::u16string& archive,
                                               const std::u16string& root,
                                               const std::vector<std::string>& exclude,
                                               report::Diagnostics& diagnostics,
                                               const WalkedParts& walked = {});

// The warnings about a walked tree about to be packed: a file that looks
// extracted flat (one warning for the tree), and the files of added
// (positions in tree; null: every file) that look like editors' leftovers
// (one for them all).
void warnOfFlatNames(const pack::SourceTree& tree, const std::u16string& root,
                     report::Diagnostics& diagnostics);
void warnOfEditorLeftovers(const pack::SourceTree& tree, const std::vector<std::size_t>* added,
                           report::Diagnostics& diagnostics);

// "3 names added to names.txt", for the summaries of create and update.
std::string namesAddedText(std::size_t count, std::u16string_view list);

// Lays the tree out and writes it to archive (see pack::writeArchive), with
// a progress line unless noProgress; written is called for each file
// written, beforeRename (the name list) before the archive is put in
// place. False, with the error reported, when nothing was written.
bool writePackedArchive(pack::SourceTree& tree, const std::u16string& archive, bool noProgress,
                        const pack::FileWritten& written, const pack::KeptArchive* kept,
                        unsigned jobs, report::Diagnostics& diagnostics,
                        const pack::BeforeRename& beforeRename = {});

}  // namespace vrkcli
