// vrkpack: packs every file below archive.vrk.out into "new archive.vrk",
// with the hashes of its relative directory and name; hex names stand for
// the hashes they spell.
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "vrkpack/archive_writer.h"
#include "vrkpack/report.h"
#include "vrkpack/source_tree.h"

using namespace vrkpack;
using platform::displayText;

int programMain(std::span<const std::u16string>) {
    SourceTree tree;
    if (auto walked = walkSourceTree(tree); !walked) {
        report(displayText(walked.error().path) + ": can't read: " +
               platform::describe(walked.error().error) + "; nothing written");
        return 1;
    }
    if (tree.table.empty()) return 0;  // nothing to pack, nothing touched

    std::vector<std::uint64_t> sizes;
    sizes.reserve(tree.files.size());
    for (const SourceFile& file : tree.files) sizes.push_back(file.size);
    auto layout = vrk::assignOffsets(tree.table, sizes);
    if (!layout) {
        report(std::to_string(layout.error().entryCount) + " files need an archive of " +
               std::to_string(layout.error().requiredBytes) + " bytes, more than the format's " +
               std::to_string(layout.error().limitBytes) + "; nothing written");
        return 1;
    }
    if (auto first = layout.value().firstEntryBeyondSignedReach) {
        const std::size_t after = tree.files.size() - *first - 1;
        report("warning: " + displayText(tree.files[*first].path) +
               (after ? " and the " + std::to_string(after) + " files after it lie" : " lies") +
               " at offsets of 2 GiB and more, which readers that position with signed 32-bit "
               "offsets cannot reach");
    }

    if (auto written = writeArchive(tree, kArchiveName); !written) {
        report(written.error() + "; nothing written");
        return 1;
    }
    platform::writeStdout("file created\n");
    return 0;
}
