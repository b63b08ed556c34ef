#include "unpack/extraction.h"

namespace unpack {

namespace {

using platform::displayText;

void warnRefusedName(ExtractionRun& run, NameHash hash, Refusal refusal) {
    if (refusal == Refusal::None || !run.warnedNames.insert(hash).second) return;
    const std::string hex = vrk::hexNameText(hash);
    const char* why = refusal == Refusal::LeavesTree
                          ? "has a \"..\" component"
                          : "would be packed again under another hash";
    report::note(run.diagnostics, displayText(sourceOf(run.names, hash)) + ": the name listed for " +
                                      hex + " (\"" +
                                      displayText(findName(run.names, hash).value_or(u"")) +
                                      "\") " + why + "; using " + hex + " instead");
}

std::string describeOutputFailure(const OutputFailure& failure) {
    if (failure.directory.empty()) return "can't create: " + platform::describe(failure.error);
    return "can't create directory " + displayText(failure.directory) + ": " +
           platform::describe(failure.error);
}

// Creates the entry's file under its readable path, else under its hex
// names; path is set to the one used.
Result<OutputFile, OutputFailure> openEntryOutput(ExtractionRun& run, std::uint32_t index,
                                                  const EntryTarget& target,
                                                  std::u16string& path) {
    path = target.path;
    auto output = createOutputFile(run.tree, target.path);
    if (output || output.error().fileKept || target.fallbackPath.empty()) return output;
    report::note(run.diagnostics,
                 entryLabel(index, pathBelow(run.tree.rootPath, target.path)) + ": " +
                     describeOutputFailure(output.error()) + "; writing it as " +
                     displayText(pathBelow(run.tree.rootPath, target.fallbackPath)));
    path = target.fallbackPath;
    return createOutputFile(run.tree, target.fallbackPath);
}

}  // namespace

std::string entryLabel(std::uint32_t index, std::u16string_view path) {
    return "entry " + std::to_string(index) + " (" + displayText(path) + ")";
}

std::string dataPastEndText(const ArchiveInput& archive, const vrk::EntryFields& entry) {
    return "data at offset " + std::to_string(entry.offset) + ", " + std::to_string(entry.size) +
           " bytes, run past the end of " + displayText(archive.path) + " (" +
           std::to_string(archive.fileBytes) + " bytes)";
}

std::optional<EntryCopyFailure> copyEntryData(const ArchiveInput& archive, ArchiveWindow& window,
                                              const vrk::EntryFields& entry,
                                              platform::File output) {
    const std::string name = displayText(archive.path);
    const auto endedEarly = [&] {
        return EntryCopyFailure{name + " ended early while reading its data", std::nullopt};
    };
    const auto writeFailed = [](platform::SysError error) {
        return EntryCopyFailure{"write failed: " + platform::describe(error), error};
    };
    if (entry.size <= window.buffer.size()) {
        auto bytes = windowBytes(window, archive.file, entry.offset, entry.size);
        if (!bytes)
            return EntryCopyFailure{"reading its data from " + name +
                                        " failed: " + platform::describe(bytes.error()),
                                    std::nullopt};
        if (bytes.value().size() != entry.size) return endedEarly();
        if (auto written = platform::writeAll(output, bytes.value()); !written)
            return writeFailed(written.error());
        return std::nullopt;
    }
    auto copied = platform::copyRange(archive.file, entry.offset, entry.size, output, window.buffer);
    window.filled = 0;  // the copy may have used the buffer
    if (!copied && copied.error().writing) return writeFailed(copied.error().error);
    if (!copied)
        return EntryCopyFailure{"reading its data from " + name +
                                    " failed: " + platform::describe(copied.error().error),
                                std::nullopt};
    if (copied.value() != entry.size) return endedEarly();
    return std::nullopt;
}

EntryOutcome extractEntry(ExtractionRun& run, std::uint32_t index, const vrk::EntryFields& entry) {
    using Kind = EntryOutcome::Kind;
    // The root is made with the first entry, so that an empty run creates
    // nothing; when it cannot be, no entry can be written, and one line says so.
    if (run.tree.rootFailure) return {Kind::OutputRootFailed, {}};
    if (auto root = openOutputRoot(run.tree); !root) {
        report::fail(run.diagnostics, describeOutputFailure(root.error()) + "; nothing extracted");
        return {Kind::OutputRootFailed, {}};
    }

    const EntryTarget target = planEntryTarget(run.names, entry, run.flat);
    warnRefusedName(run, entry.dirHash, target.directory.refusal);
    warnRefusedName(run, entry.nameHash, target.file.refusal);

    if (!vrk::entryDataFits(entry, run.archive.fileBytes)) {
        report::fail(run.diagnostics,
                     entryLabel(index, pathBelow(run.tree.rootPath, target.path)) + ": " +
                         dataPastEndText(run.archive, entry) + "; not extracted");
        return {Kind::Failed, {}};
    }

    std::u16string path;
    auto output = openEntryOutput(run, index, target, path);
    if (!output && output.error().fileKept) return {Kind::Kept, std::move(path)};
    if (!output) {
        report::fail(run.diagnostics, entryLabel(index, pathBelow(run.tree.rootPath, path)) + ": " +
                                          describeOutputFailure(output.error()));
        return {Kind::Failed, {}};
    }
    const auto copyFailure = copyEntryData(run.archive, run.window, entry, output.value().file);
    std::string problem = copyFailure ? copyFailure->text : std::string();
    // A file that failed is removed: none may look complete but not be.
    auto closed = finishOutputFile(run.tree, output.value(), problem.empty());
    if (problem.empty() && !closed) problem = "write failed: " + platform::describe(closed.error());
    if (problem.empty()) return {Kind::Written, std::move(path)};
    report::fail(run.diagnostics,
                 entryLabel(index, pathBelow(run.tree.rootPath, path)) + ": " + problem +
                     "; not extracted");
    return {Kind::Failed, {}};
}

void finishExtraction(ExtractionRun& run) { closeOutputTree(run.tree); }

}  // namespace unpack
