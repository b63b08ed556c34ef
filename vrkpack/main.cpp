// vrkpack: packs every file below archive.vrk.out into "new archive.vrk",
// with the hashes of its relative directory and name; hex names stand for
// the hashes they spell.
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "pack/archive_writer.h"
#include "pack/source_tree.h"
#include "platform/platform.h"
#include "report/diagnostics.h"

using namespace pack;
using platform::displayText;

namespace {

constexpr std::u16string_view kSourceRoot = u"archive.vrk.out";
constexpr std::u16string_view kArchiveName = u"new archive.vrk";

std::string describeWalkFailure(const WalkFailure& failure) {
    if (failure.kind == WalkFailure::Kind::TooLarge) return describeTooLarge(failure.tooLarge);
    return displayText(failure.path) + ": can't read: " + platform::describe(failure.error);
}

}  // namespace

int programMain(std::span<const std::u16string>) {
    report::Diagnostics diagnostics{"vrkpack"};
    SourceTree tree;
    WalkOptions walkOptions;
    walkOptions.root = kSourceRoot;
    if (auto walked = walkSourceTree(tree, walkOptions, diagnostics); !walked) {
        report::fail(diagnostics, describeWalkFailure(walked.error()) + "; nothing written");
        return 1;
    }
    if (tree.table.empty()) return 0;  // nothing to pack, nothing touched

    std::vector<std::uint64_t> sizes;
    sizes.reserve(tree.files.size());
    for (const SourceFile& file : tree.files) sizes.push_back(file.size);
    auto layout = vrk::assignOffsets(tree.table, sizes);
    if (!layout) {
        report::fail(diagnostics, describeTooLarge(layout.error()) + "; nothing written");
        return 1;
    }
    if (auto first = layout.value().firstEntryBeyondSignedReach) {
        const std::size_t after = tree.files.size() - *first - 1;
        report::note(diagnostics,
                     "warning: " + displayText(tree.files[*first].path) +
                         (after ? " and the " + std::to_string(after) + " files after it lie" : " lies") +
                         " at offsets of 2 GiB and more, which readers that position with signed "
                         "32-bit offsets cannot reach");
    }

    if (auto written = writeArchive(tree, kArchiveName); !written) {
        report::fail(diagnostics, written.error() + "; nothing written");
        return 1;
    }
    platform::writeStdout("file created\n");
    return 0;
}
