// Opening archive.vrk and reading its count and entry table, refusing a
// file whose table cannot be there before anything is extracted.
#pragma once

#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"

namespace vrkunpack {

using vrk::Result;

inline constexpr std::u16string_view kArchiveName = u"archive.vrk";

struct ArchiveInput {
    platform::File file;
    std::uint64_t fileBytes = 0;
    std::vector<vrk::TableEntry> table;
};

struct ArchiveFailure {
    enum class Kind { CannotOpen, ReadFailed, Damaged };
    Kind kind = Kind::CannotOpen;
    platform::SysError error;                  // CannotOpen, ReadFailed
    vrk::ArchiveHeaderProblem problem;         // Damaged
};

Result<ArchiveInput, ArchiveFailure> openArchive(std::u16string_view path);

// One line saying what is wrong, without the program's prefix.
std::string describeFailure(const ArchiveFailure& failure);

}  // namespace vrkunpack
