// vrkunpack: extracts archive.vrk into the tree archive.vrk.out, naming
// entries from names.txt beside the program; any argument writes every
// file flat into the tree's root.
#include <set>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"
#include "vrkunpack/archive_input.h"
#include "vrkunpack/archive_window.h"
#include "vrkunpack/directory_chain.h"
#include "vrkunpack/entry_target.h"
#include "vrkunpack/name_list.h"

namespace {

using namespace vrkunpack;
using platform::displayText;

constexpr int kExitCannotOpen = 23;
constexpr std::size_t kCopyBufferBytes = 1 << 20;

void report(const std::string& message) { platform::writeStderrLine("vrkunpack: " + message); }

std::string entryLabel(std::size_t index, std::u16string_view path) {
    return "entry " + std::to_string(index) + " (" + displayText(path) + ")";
}

struct Extraction {
    const ArchiveInput& archive;
    const NameTable& names;
    bool flat = false;
    KnownDirectories directories{};
    std::set<NameHash> warnedNames{};
    ArchiveWindow window{std::vector<std::byte>(kCopyBufferBytes)};
    bool failed = false;
};

void warnRefusedName(Extraction& run, NameHash hash) {
    if (!run.warnedNames.insert(hash).second) return;
    const std::string hex = displayText(vrk::formatHexName(hash));
    report("names.txt: the name listed for " + hex + " (\"" +
           displayText(findName(run.names, hash).value_or(u"")) +
           "\") has a \"..\" component; using " + hex + " instead");
}

Result<platform::File, platform::SysError> createOutput(Extraction& run,
                                                        std::u16string_view path) {
    createDirectoryChain(run.directories, path);
    return platform::createForWrite(path);
}

// Opens the entry's file under its readable path, else under its hex names.
Result<platform::File, platform::SysError> openEntryOutput(Extraction& run, std::size_t index,
                                                           const EntryTarget& target,
                                                           std::u16string& writtenPath) {
    writtenPath = target.path;
    auto output = createOutput(run, target.path);
    if (output || target.fallbackPath.empty()) return output;
    report(entryLabel(index, target.path) + ": can't create: " +
           platform::describe(output.error()) + "; writing it as " +
           displayText(target.fallbackPath));
    writtenPath = target.fallbackPath;
    return createOutput(run, target.fallbackPath);
}

// Copies the entry's data into output; says what went wrong, if anything.
std::string copyEntryData(Extraction& run, const vrk::EntryFields& entry, platform::File output) {
    constexpr const char* kEndedEarly = "archive.vrk ended early while reading its data";
    if (entry.size <= run.window.buffer.size()) {
        auto bytes = windowBytes(run.window, run.archive.file, entry.offset, entry.size);
        if (!bytes)
            return "reading its data from archive.vrk failed: " + platform::describe(bytes.error());
        if (bytes.value().size() != entry.size) return kEndedEarly;
        auto written = platform::writeAll(output, bytes.value());
        if (!written) return "write failed: " + platform::describe(written.error());
        return {};
    }
    auto copied = platform::copyRange(run.archive.file, entry.offset, entry.size, output,
                                      run.window.buffer);
    run.window.filled = 0;  // the copy may have used the buffer
    if (!copied) return "copying its data from archive.vrk failed: " + platform::describe(copied.error());
    if (copied.value() != entry.size) return kEndedEarly;
    return {};
}

void extractEntry(Extraction& run, std::size_t index) {
    const vrk::EntryFields entry = vrk::decodeTableEntry(run.archive.table[index]);
    const EntryTarget target = planEntryTarget(run.names, entry, run.flat);
    if (target.refusedDirectoryName) warnRefusedName(run, entry.dirHash);
    if (target.refusedFileName) warnRefusedName(run, entry.nameHash);

    if (!vrk::entryDataFits(entry, run.archive.fileBytes)) {
        report(entryLabel(index, target.path) + ": data at offset " +
               std::to_string(entry.offset) + ", " + std::to_string(entry.size) +
               " bytes, run past the end of archive.vrk (" +
               std::to_string(run.archive.fileBytes) + " bytes); not extracted");
        run.failed = true;
        return;
    }

    std::u16string path;
    auto output = openEntryOutput(run, index, target, path);
    if (!output) {
        report(entryLabel(index, path) + ": can't create: " + platform::describe(output.error()));
        run.failed = true;
        return;
    }
    std::string problem = copyEntryData(run, entry, output.value());
    auto closed = platform::closeFile(output.value());
    if (problem.empty() && !closed) problem = "write failed: " + platform::describe(closed.error());
    if (problem.empty()) return;
    // Leave no file that looks complete but is not.
    platform::removeFile(path);
    report(entryLabel(index, path) + ": " + problem + "; not extracted");
    run.failed = true;
}

// Every hash the archive's entries carry.
WantedHashes hashesOf(const std::vector<vrk::TableEntry>& table) {
    std::vector<NameHash> hashes;
    hashes.reserve(2 * table.size());
    for (const vrk::TableEntry& stored : table) {
        const vrk::EntryFields entry = vrk::decodeTableEntry(stored);
        hashes.push_back(entry.dirHash);
        hashes.push_back(entry.nameHash);
    }
    return wantedHashes(std::move(hashes));
}

}  // namespace

int programMain(std::span<const std::u16string> args) {
    auto archive = openArchive(kArchiveName);
    if (!archive) {
        report(describeFailure(archive.error()));
        if (archive.error().kind != ArchiveFailure::Kind::CannotOpen) return 1;
        platform::writeStdout("can't open archive.vrk\n");
        return kExitCannotOpen;
    }

    // The list is read once the table is known, for the names it can use.
    NameTable names;
    loadNameList(names, args.empty() ? std::u16string() : args[0], hashesOf(archive.value().table));

    Extraction run{.archive = archive.value(), .names = names, .flat = args.size() > 1};
    for (std::size_t index = 0; index < archive.value().table.size(); ++index)
        extractEntry(run, index);
    platform::closeFile(archive.value().file);
    return run.failed ? 1 : 0;
}
