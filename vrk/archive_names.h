// The name-list options of list and extract, and opening an archive with
// the names they choose: --names FILE in the order given (the first line
// with a hash wins across all), else names.txt beside the archive when it
// is there; --no-names for none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/diagnostics.h"
#include "unpack/archive_input.h"
#include "unpack/name_list.h"
#include "unpack/name_sources.h"
#include "vrk/command_parser.h"

namespace vrkcli {

struct NameOptions {
    std::vector<std::string> lists;
    bool none = false;
};

void addNameOptions(CommandParser& parser, NameOptions& options);

// The lists the options choose for the archive at archivePath, in order.
std::vector<unpack::NameListSource> nameListSources(std::u16string_view archivePath,
                                                   const NameOptions& options);

struct NamedArchive {
    unpack::ArchiveInput archive;
    unpack::NameTable names;
};

// Opens the archive and reads the lists for the hashes it holds. Reports
// what fails; nothing is returned when the archive cannot be read or a list
// named by --names cannot be, so that no command goes on with names other
// than those asked for.
std::optional<NamedArchive> openNamedArchive(std::u16string_view path, const NameOptions& options,
                                             report::Diagnostics& diagnostics);

}  // namespace vrkcli
