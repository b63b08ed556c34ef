// vrk diff A B: what differs between two archives, two trees or one of
// each, entry by entry by pair of hashes: "+ PATH" only in B, "- PATH" only
// in A, "M PATH" in both with other bytes, sorted by path. Exit status 0
// when they hold the same, 1 when they differ, 2 on trouble, as diff does.
#include "compare/compare_sides.h"
#include "compare/side_entries.h"
#include "platform/platform.h"
#include "vrk/archive_names.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/output_buffer.h"
#include "vrk/paths.h"

namespace vrkcli {

namespace {

constexpr int kExitDiffer = 1;
constexpr int kExitTrouble = 2;

// A side opened for the comparison: an archive stays open while its
// entries are compared.
struct OpenedSide {
    std::optional<NamedArchive> archive;
    compare::Side side;
};

std::optional<OpenedSide> openSide(const std::u16string& path, const NameOptions& names,
                                   report::Diagnostics& diagnostics) {
    OpenedSide opened;
    vrk::Result<compare::Side, std::string> side = std::string();
    if (platform::isDirectory(path)) {
        side = compare::treeSide(withoutTrailingSeparators(path), diagnostics);
    } else {
        opened.archive = openNamedArchive(path, names, diagnostics);
        if (!opened.archive) return std::nullopt;
        side = compare::archiveSide(opened.archive->archive, opened.archive->names);
    }
    if (!side) {
        report::fail(diagnostics, side.error());
        if (opened.archive) unpack::closeArchive(opened.archive->archive);
        return std::nullopt;
    }
    opened.side = std::move(side.value());
    return opened;
}

void closeSide(std::optional<OpenedSide>& opened) {
    if (opened && opened->archive) unpack::closeArchive(opened->archive->archive);
}

char markOf(compare::Difference::Kind kind) {
    switch (kind) {
        case compare::Difference::Kind::Added: return '+';
        case compare::Difference::Kind::Removed: return '-';
        case compare::Difference::Kind::Modified: break;
    }
    return 'M';
}

}  // namespace

int runDiff(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::string firstArgument, secondArgument;
    bool brief = false;
    NameOptions names;
    parser.addOption("A", firstArgument, "an archive or a directory tree").required().typeName("");
    parser.addOption("B", secondArgument, "an archive or a directory tree").required().typeName("");
    parser.addFlag("-q,--brief", brief, "say only whether they differ");
    addNameOptions(parser, names);
    if (auto ended = parser.parse()) return *ended;

    report::Diagnostics diagnostics{"vrk"};
    const std::u16string firstPath = argumentText(firstArgument);
    const std::u16string secondPath = argumentText(secondArgument);
    std::optional<OpenedSide> first = openSide(firstPath, names, diagnostics);
    std::optional<OpenedSide> second = first ? openSide(secondPath, names, diagnostics) : std::nullopt;
    if (!first || !second) {
        closeSide(first);
        return kExitTrouble;
    }
    auto compared = compare::compareSides(first->side, second->side, brief);
    closeSide(first);
    closeSide(second);
    if (!compared) {
        report::fail(diagnostics, compared.error());
        return kExitTrouble;
    }

    OutputBuffer out;
    const std::vector<compare::Difference>& differences = compared.value();
    if (brief && !differences.empty())
        put(out, platform::displayText(firstPath) + " and " + platform::displayText(secondPath) +
                     " differ\n");
    for (std::size_t i = 0; !brief && i < differences.size(); ++i) {
        put(out, std::string(1, markOf(differences[i].kind)) + " " +
                     platform::displayText(differences[i].path) + "\n");
    }
    if (!finishOutput(out, diagnostics)) return kExitTrouble;
    return differences.empty() ? 0 : kExitDiffer;
}

}  // namespace vrkcli
