// vrkpack: packs every file below archive.vrk.out into "new archive.vrk",
// with the hashes of its relative directory and name; hex names stand for
// the hashes they spell.
#include <string>

#include "format/vrk_format.h"
#include "pack/archive_layout.h"
#include "pack/archive_writer.h"
#include "pack/source_tree.h"
#include "pack/tree_warnings.h"
#include "parallel/ordered_work.h"
#include "platform/platform.h"
#include "report/diagnostics.h"

using namespace pack;

namespace {

constexpr std::u16string_view kSourceRoot = u"archive.vrk.out";
constexpr std::u16string_view kArchiveName = u"new archive.vrk";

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
    warnOfFlatNames(tree, kSourceRoot, "vrkunpack without an argument gives a tree that packs back",
                    diagnostics);

    if (!layOutArchive(tree, diagnostics)) return 1;

    if (auto written = writeArchive(tree, kArchiveName, {}, nullptr, parallel::processorCount());
        !written) {
        report::fail(diagnostics, written.error() + "; nothing written");
        return 1;
    }
    if (auto said = platform::writeStdout("file created\n"); !said) {
        report::failStandardOutput(diagnostics, said.error());
        return 1;
    }
    return 0;
}
