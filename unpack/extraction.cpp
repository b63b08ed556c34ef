#include "unpack/extraction.h"

#include <algorithm>
#include <memory>

#include "parallel/ordered_work.h"
#include "unpack/path_claims.h"

namespace unpack {

namespace {

using platform::displayText;

// A batch ends at this many entries, or once its files lie in this many
// directories: each is held open for the threads until the batch is done.
constexpr std::size_t kBatchEntries = 1024;
constexpr std::size_t kBatchDirectories = 64;
// A thread takes a batch's entries a few at a time, so that handing them
// out costs little beside writing small files; a large entry goes alone.
constexpr std::size_t kChunkEntries = 16;
constexpr std::uint64_t kChunkBytes = 256 << 10;
// What the threads' windows onto the archive take together, each at most
// kCopyBufferBytes and at least kSmallestWindowBytes.
constexpr std::size_t kWindowBudgetBytes = 16 << 20;
constexpr std::size_t kSmallestWindowBytes = 128 << 10;
constexpr std::size_t kNotHeld = static_cast<std::size_t>(-1);
// Threads beyond this gain nothing: each holds a file open, and the
// platform removes at most this many files in progress on a signal.
constexpr unsigned kMostThreads = 256;

// A message found while planning an entry, said when it is taken.
struct Message {
    std::string text;
    bool error = false;
};

// One entry of a batch, from its planning to its taking.
struct EntryWork {
    enum class Step {
        Said,      // nothing to write: its messages say why
        Threaded,  // a thread writes its file at path
        Whole,     // done whole when taken: its paths meet an earlier entry's
    };
    std::uint32_t index = 0;
    vrk::EntryFields entry;
    EntryTarget target;
    std::vector<Message> messages;
    Step step = Step::Said;
    std::u16string path;               // Threaded: below the root
    bool onFallback = false;           // Threaded: path is that of the hex names
    std::size_t directory = kNotHeld;  // Threaded: of the batch's held directories
    std::optional<EntryFile> file;     // Threaded: what the thread did
};

struct Batch {
    std::vector<EntryWork> entries;
    std::vector<std::size_t> chunkStarts;  // where each thread's share begins
    std::vector<platform::Directory> held;  // the threads' own handles of directories
    std::u16string heldDirectory;           // the relative directory of held.back()
    PathClaims claims;
};

std::string describeOutputFailure(const OutputFailure& failure) {
    if (failure.directory.empty()) return "can't create: " + platform::describe(failure.error);
    return "can't create directory " + displayText(failure.directory) + ": " +
           platform::describe(failure.error);
}

std::string failureText(const ExtractionRun& run, std::uint32_t index, std::u16string_view path,
                        const OutputFailure& failure) {
    return entryLabel(index, pathBelow(run.tree.rootPath, path)) + ": " +
           describeOutputFailure(failure);
}

// The readable path failed; the hex names stand in.
std::string fallbackText(const ExtractionRun& run, const EntryWork& work,
                         const OutputFailure& failure) {
    return failureText(run, work.index, work.target.path, failure) + "; writing it as " +
           displayText(pathBelow(run.tree.rootPath, work.target.fallbackPath));
}

void warnRefusedName(ExtractionRun& run, NameHash hash, Refusal refusal,
                     std::vector<Message>& messages) {
    if (refusal == Refusal::None || !run.warnedNames.insert(hash).second) return;
    const std::string hex = vrk::hexNameText(hash);
    const char* why = refusal == Refusal::LeavesTree
                          ? "has a \"..\" component"
                          : "would be packed again under another hash";
    messages.push_back({displayText(sourceOf(run.names, hash)) + ": the name listed for " + hex +
                            " (\"" + displayText(findName(run.names, hash).value_or(u"")) +
                            "\") " + why + "; using " + hex + " instead",
                        false});
}

// The tree's current directory, held open for the threads while the tree
// moves on; entries in one directory share a handle.
std::size_t holdCurrentDirectory(Batch& batch, const OutputTree& tree,
                                 std::u16string_view relativeDirectory) {
    if (!batch.held.empty() && batch.heldDirectory == relativeDirectory)
        return batch.held.size() - 1;
    auto handle = platform::duplicateDirectory(currentOutputDirectory(tree));
    if (!handle) return kNotHeld;  // the calling thread writes the file
    batch.held.push_back(handle.value());
    batch.heldDirectory = relativeDirectory;
    return batch.held.size() - 1;
}

// Everything of an entry that must go in table order and needs no file:
// its names and their warnings, whether its data are there, and its
// directories, made here.
void planEntry(ExtractionRun& run, Batch& batch, std::uint32_t index,
               const vrk::EntryFields& entry) {
    EntryWork& work = batch.entries.emplace_back();
    work.index = index;
    work.entry = entry;
    work.target = planEntryTarget(run.names, entry, run.flat);
    warnRefusedName(run, entry.dirHash, work.target.directory.refusal, work.messages);
    warnRefusedName(run, entry.nameHash, work.target.file.refusal, work.messages);
    if (!vrk::entryDataFits(entry, run.archive.fileBytes)) {
        work.messages.push_back({entryLabel(index, pathBelow(run.tree.rootPath, work.target.path)) +
                                     ": " + dataPastEndText(run.archive, entry) + "; not extracted",
                                 true});
        return;
    }
    if (claimEntryPaths(batch.claims, work.target)) {
        work.step = EntryWork::Step::Whole;
        return;
    }
    work.path = work.target.path;
    auto entered = enterDirectoryOf(run.tree, work.path);
    if (!entered && !work.target.fallbackPath.empty()) {
        work.messages.push_back({fallbackText(run, work, entered.error()), false});
        work.path = work.target.fallbackPath;
        work.onFallback = true;
        entered = enterDirectoryOf(run.tree, work.path);
    }
    if (!entered) {
        work.messages.push_back({failureText(run, index, work.path, entered.error()), true});
        return;
    }
    work.step = EntryWork::Step::Threaded;
    work.directory = holdCurrentDirectory(batch, run.tree, directoryPartOf(work.path));
}

// The entry's file at path, written by the calling thread.
EntryFile writeOnCallingThread(ExtractionRun& run, const vrk::EntryFields& entry,
                               std::u16string_view path) {
    if (auto entered = enterDirectoryOf(run.tree, path); !entered)
        return {EntryFile::Kind::NotCreated, entered.error(), {}};
    return writeEntryFile(run.archive, run.window, entry, currentOutputDirectory(run.tree),
                          namePartOf(path), run.tree.existing);
}

// Says what became of the entry's file at path. A file that its readable
// path refused is written under its hex names instead, on the calling
// thread: that path was claimed for it when it was planned.
EntryOutcome settleEntry(ExtractionRun& run, const EntryWork& work, const EntryFile& file,
                         const std::u16string& path, bool onFallback) {
    using Kind = EntryOutcome::Kind;
    switch (file.kind) {
        case EntryFile::Kind::Written: return {Kind::Written, path};
        case EntryFile::Kind::Kept: return {Kind::Kept, path};
        case EntryFile::Kind::NotWritten:
            report::fail(run.diagnostics, entryLabel(work.index, pathBelow(run.tree.rootPath, path)) +
                                              ": " + file.problem + "; not extracted");
            return {Kind::Failed, {}};
        case EntryFile::Kind::NotCreated: break;
    }
    if (onFallback || work.target.fallbackPath.empty()) {
        report::fail(run.diagnostics, failureText(run, work.index, path, file.failure));
        return {Kind::Failed, {}};
    }
    report::note(run.diagnostics, fallbackText(run, work, file.failure));
    const std::u16string& fallback = work.target.fallbackPath;
    return settleEntry(run, work, writeOnCallingThread(run, work.entry, fallback), fallback, true);
}

EntryOutcome takeEntry(ExtractionRun& run, EntryWork& work) {
    for (const Message& message : work.messages)
        (message.error ? report::fail : report::note)(run.diagnostics, message.text);
    switch (work.step) {
        case EntryWork::Step::Said: return {EntryOutcome::Kind::Failed, {}};
        case EntryWork::Step::Whole:
            return settleEntry(run, work, writeOnCallingThread(run, work.entry, work.target.path),
                               work.target.path, false);
        case EntryWork::Step::Threaded: break;
    }
    if (!work.file) work.file = writeOnCallingThread(run, work.entry, work.path);  // not held
    return settleEntry(run, work, *work.file, work.path, work.onFallback);
}

// Cuts the batch into the shares the threads take.
void cutChunks(Batch& batch) {
    batch.chunkStarts.clear();
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < batch.entries.size(); ++i) {
        const std::uint64_t size = batch.entries[i].entry.size;
        if (i == 0 || entries == kChunkEntries || bytes + size > kChunkBytes) {
            batch.chunkStarts.push_back(i);
            entries = 0;
            bytes = 0;
        }
        ++entries;
        bytes += size;
    }
    batch.chunkStarts.push_back(batch.entries.size());
}

// Writes the batch's files on up to run.jobs threads and takes its entries
// in table order. False when the run cannot go on.
bool runBatch(ExtractionRun& run, Batch& batch, WindowPool& windows, const EntryDone& done) {
    cutChunks(batch);
    const ExistingFiles existing = run.tree.existing;
    const auto prepare = [&](std::size_t chunk) {
        std::unique_ptr<ArchiveWindow> window;
        for (std::size_t i = batch.chunkStarts[chunk]; i < batch.chunkStarts[chunk + 1]; ++i) {
            EntryWork& work = batch.entries[i];
            if (work.step != EntryWork::Step::Threaded || work.directory == kNotHeld) continue;
            if (!window) window = takeWindow(windows);
            work.file = writeEntryFile(run.archive, *window, work.entry, batch.held[work.directory],
                                       namePartOf(work.path), existing);
        }
        if (window) giveBackWindow(windows, std::move(window));
    };
    const auto take = [&](std::size_t chunk) {
        for (std::size_t i = batch.chunkStarts[chunk]; i < batch.chunkStarts[chunk + 1]; ++i) {
            EntryWork& work = batch.entries[i];
            done(work.index, work.entry, takeEntry(run, work));
        }
        return true;
    };
    const std::size_t chunks = batch.chunkStarts.size() - 1;
    const unsigned threads = std::clamp(run.jobs, 1u, kMostThreads);
    const parallel::RunEnd end = parallel::runInOrder(chunks, threads, chunks, prepare, take);
    for (platform::Directory& directory : batch.held) platform::closeDirectory(directory);
    batch.entries.clear();
    batch.held.clear();
    batch.heldDirectory.clear();
    clearClaims(batch.claims);
    if (end != parallel::RunEnd::OutOfMemory) return true;
    report::fail(run.diagnostics, "out of memory");
    return false;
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

ExtractionEnd extractEntries(ExtractionRun& run, const EntryChoice& choose, const EntryDone& done) {
    ExtractionEnd end;
    Batch batch;
    batch.entries.reserve(kBatchEntries);
    WindowPool windows;
    windows.bytes = std::clamp(kWindowBudgetBytes / std::clamp(run.jobs, 1u, kMostThreads),
                               kSmallestWindowBytes, kCopyBufferBytes);
    bool goOn = true;
    auto read = forEachEntry(run.archive, [&](std::uint32_t index, const vrk::EntryFields& entry) {
        if (!choose(index, entry)) return true;
        // The root is made with the first entry, so that an empty run
        // creates nothing; when it cannot be, no entry can be written, and
        // one line says so.
        if (auto root = openOutputRoot(run.tree); !root) {
            report::fail(run.diagnostics, describeOutputFailure(root.error()) + "; nothing extracted");
            end.rootFailed = true;
            return false;
        }
        planEntry(run, batch, index, entry);
        if (batch.entries.size() < kBatchEntries && batch.held.size() < kBatchDirectories)
            return true;
        goOn = runBatch(run, batch, windows, done);
        return goOn;
    });
    if (goOn && !batch.entries.empty()) runBatch(run, batch, windows, done);
    if (!read) end.tableFailure = read.error();
    return end;
}

void finishExtraction(ExtractionRun& run) { closeOutputTree(run.tree); }

}  // namespace unpack
