#include "unpack/extraction.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

#include "parallel/ordered_work.h"
#include "unpack/path_claims.h"

namespace unpack {

namespace {

using platform::displayText;

// Threads take the entries a few at a time, so that handing them out costs
// little beside writing small files; an entry that brings a chunk's data to
// kChunkBytes ends it.
constexpr std::size_t kChunkEntries = 16;
constexpr std::uint64_t kChunkBytes = 256 << 10;
// Chunks planned ahead of the one taken: so many per thread, within bounds.
constexpr std::size_t kChunksPerThread = 4;
constexpr std::size_t kFewestChunksAhead = 8;
constexpr std::size_t kMostChunksAhead = 64;
// Threads beyond this gain nothing: each holds a file open, and the
// platform removes at most 256 files in progress on a signal.
constexpr unsigned kMostThreads = 64;
// Directories held open for the threads at once; an entry in yet another
// is written by the calling thread.
constexpr std::size_t kMostHeldDirectories = 64;
// What the threads' windows onto the archive take together, each at most
// kCopyBufferBytes and at least kSmallestWindowBytes.
constexpr std::size_t kWindowBudgetBytes = 16 << 20;
constexpr std::size_t kSmallestWindowBytes = 128 << 10;

// A message found while planning an entry, said when it is taken.
struct Message {
    std::string text;
    bool error = false;
};

// One entry from its planning to its taking.
struct EntryWork {
    enum class Step {
        Said,        // nothing to write: its messages say why
        Threaded,    // a thread writes its file at path
        Whole,       // done whole when taken: its paths meet an earlier entry's
        Superseded,  // a later entry of its pair is written instead
    };
    std::uint32_t index = 0;
    vrk::EntryFields entry;
    EntryTarget target;
    EntryClaim claim;
    std::vector<Message> messages;
    Step step = Step::Said;
    std::u16string path;      // Threaded: below the root
    bool onFallback = false;  // Threaded: path is that of the hex names
    const platform::Directory* directory = nullptr;  // Threaded: held for the thread, if one was
    std::optional<EntryFile> file;                   // Threaded: what the thread did
    std::vector<std::u16string> hexCopyPaths;  // looked at once its file stands at path
    std::vector<HexCopy> hexCopies;            // what was found there
};

struct Chunk {
    std::vector<EntryWork> entries;  // none: the table is done
};

// A directory of the tree held open for the threads while the tree moves on.
struct HeldDirectory {
    platform::Directory handle;
    std::size_t users = 0;  // entries in flight that write in it
};

// The run on the calling thread: the table read as the chunks are planned,
// a ring of chunks in flight, and what their entries claim and hold.
struct Extraction {
    ExtractionRun& run;
    const EntryChoice& choose;
    const EntryDone& done;
    ExistingFiles existing;  // the tree's, for the threads
    TableCursor cursor;
    std::vector<Chunk> ring{};
    PathClaims claims{};
    // By relative directory; a pointer stays put while threads use it.
    std::unordered_map<std::u16string, std::unique_ptr<HeldDirectory>> held{};
    WindowPool windows{};
    // ExistingFiles::Compare: the pairs of hashes that several entries
    // hold, each with the entry extraction gives (the last whose data the
    // archive holds). An earlier one is not written: it would only be
    // replaced, and where the tree holds the later one already, it would
    // look like an edited file.
    std::unordered_map<std::uint64_t, std::uint32_t> lastOfPair{};
    bool tableDone = false;
    bool rootFailed = false;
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

// The tree's current directory, held for the threads; nothing when too
// many are held already or no handle is left.
const platform::Directory* holdCurrentDirectory(Extraction& extraction,
                                                std::u16string_view relativeDirectory) {
    auto found = extraction.held.find(std::u16string(relativeDirectory));
    if (found == extraction.held.end()) {
        if (extraction.held.size() >= kMostHeldDirectories) return nullptr;
        auto handle = platform::duplicateDirectory(currentOutputDirectory(extraction.run.tree));
        if (!handle) return nullptr;
        found = extraction.held.emplace(relativeDirectory, std::make_unique<HeldDirectory>(
                                                      HeldDirectory{handle.value(), 0}))
                    .first;
    }
    ++found->second->users;
    return &found->second->handle;
}

std::uint64_t pairKey(const vrk::EntryFields& entry) {
    return std::uint64_t{entry.dirHash} << 32 | entry.nameHash;
}

std::unordered_map<std::uint64_t, std::uint32_t> repeatedPairs(const ArchiveInput& archive) {
    std::unordered_map<std::uint64_t, std::uint32_t> last;
    std::vector<std::uint64_t> pairs;
    pairs.reserve(archive.entryCount);
    auto read = forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
        pairs.push_back(pairKey(entry));
        return true;
    });
    if (!read) return last;  // the run reads the table again and says why
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 1; i < pairs.size(); ++i)
        if (pairs[i] == pairs[i - 1]) last.emplace(pairs[i], std::numeric_limits<std::uint32_t>::max());
    pairs = {};
    if (last.empty()) return last;
    read = forEachEntry(archive, [&](std::uint32_t index, const vrk::EntryFields& entry) {
        if (vrk::entryDataFits(entry, archive.fileBytes))
            if (auto found = last.find(pairKey(entry)); found != last.end()) found->second = index;
        return true;
    });
    return last;
}

bool supersededLater(const Extraction& extraction, const EntryWork& work) {
    const auto found = extraction.lastOfPair.find(pairKey(work.entry));
    return found != extraction.lastOfPair.end() && found->second != work.index;
}

void releaseDirectory(Extraction& extraction, std::u16string_view relativeDirectory) {
    const auto found = extraction.held.find(std::u16string(relativeDirectory));
    if (found == extraction.held.end() || --found->second->users > 0) return;
    platform::closeDirectory(found->second->handle);
    extraction.held.erase(found);
}

// Everything of an entry that must go in table order and needs no file:
// its names and their warnings, whether its data are there, and its
// directories, made here.
void planEntry(Extraction& extraction, EntryWork& work) {
    ExtractionRun& run = extraction.run;
    work.target = planEntryTarget(run.names, work.entry, run.flat);
    warnRefusedName(run, work.entry.dirHash, work.target.directory.refusal, work.messages);
    warnRefusedName(run, work.entry.nameHash, work.target.file.refusal, work.messages);
    if (!vrk::entryDataFits(work.entry, run.archive.fileBytes)) {
        work.messages.push_back(
            {entryLabel(work.index, pathBelow(run.tree.rootPath, work.target.path)) + ": " +
                 dataPastEndText(run.archive, work.entry) + "; not extracted",
             true});
        return;
    }
    if (supersededLater(extraction, work)) {
        work.step = EntryWork::Step::Superseded;
        return;
    }
    if (run.removeHexCopies && !run.flat) work.hexCopyPaths = hexCopyPaths(work.target, work.entry);
    if (claimEntryPaths(extraction.claims, work.target, work.claim)) {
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
        work.messages.push_back({failureText(run, work.index, work.path, entered.error()), true});
        return;
    }
    work.step = EntryWork::Step::Threaded;
    work.directory = holdCurrentDirectory(extraction, directoryPartOf(work.path));
}

// Plans the next entries the caller chooses into chunk, up to a chunk's
// worth; none when the table is done.
void planChunk(Extraction& extraction, Chunk& chunk) {
    chunk.entries.clear();
    std::uint64_t bytes = 0;
    while (!extraction.tableDone && chunk.entries.size() < kChunkEntries && bytes < kChunkBytes) {
        if (!advanceCursor(extraction.cursor)) {
            extraction.tableDone = true;
            break;
        }
        if (!extraction.choose(extraction.cursor.index, extraction.cursor.entry)) continue;
        // The root is made with the first entry, so that an empty run
        // creates nothing; when it cannot be, no entry can be written, and
        // one line says so.
        if (auto root = openOutputRoot(extraction.run.tree); !root) {
            report::fail(extraction.run.diagnostics,
                         describeOutputFailure(root.error()) + "; nothing extracted");
            extraction.rootFailed = extraction.tableDone = true;
            break;
        }
        EntryWork& work = chunk.entries.emplace_back();
        work.index = extraction.cursor.index;
        work.entry = extraction.cursor.entry;
        planEntry(extraction, work);
        bytes += work.entry.size;
    }
}

// The entry's file at path, written by the calling thread.
EntryFile writeOnCallingThread(ExtractionRun& run, const vrk::EntryFields& entry,
                               std::u16string_view path) {
    if (auto entered = enterDirectoryOf(run.tree, path); !entered)
        return {EntryFile::Kind::NotCreated, entered.error(), {}};
    return writeEntryFile(run.archive, run.window, entry, currentOutputDirectory(run.tree),
                          namePartOf(path), run.tree.existing);
}

// Once the entry's file stands at its readable path, whether written or
// found there, copies of it under hex names are looked at.
void lookAtHexCopies(const ExtractionRun& run, ArchiveWindow& window, EntryWork& work,
                     const platform::Directory& directory) {
    using Kind = EntryFile::Kind;
    if (work.onFallback || work.hexCopyPaths.empty() || !work.file || !run.tree.root) return;
    const Kind kind = work.file->kind;
    if (kind != Kind::Written && kind != Kind::Unchanged && kind != Kind::Different) return;
    work.hexCopies = settleHexCopies(run.archive, window, work.entry, *run.tree.root, directory,
                                     work.path, work.hexCopyPaths);
}

// Says what became of the hex copies of the entry whose file is at path.
void settleHexCopiesOf(ExtractionRun& run, const EntryWork& work) {
    for (const HexCopy& copy : work.hexCopies) {
        const std::string label = entryLabel(work.index, pathBelow(run.tree.rootPath, work.path));
        const std::string copyPath = displayText(pathBelow(run.tree.rootPath, copy.path));
        switch (copy.kind) {
            case HexCopy::Kind::Removed:
                if (directoryPartOf(copy.path) != directoryPartOf(work.path))
                    run.hexDirectoriesEmptied.emplace(directoryPartOf(copy.path));
                break;
            case HexCopy::Kind::Different:
                report::note(run.diagnostics, label + ": " + copyPath +
                                                  ", under its hex names, holds other bytes and "
                                                  "was left as it is");
                break;
            case HexCopy::Kind::RemoveFailed:
                report::fail(run.diagnostics, label + ": can't remove its copy " + copyPath + ": " +
                                                  platform::describe(copy.error));
                break;
        }
    }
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
        case EntryFile::Kind::Unchanged: return {Kind::Unchanged, path};
        case EntryFile::Kind::Different: return {Kind::Different, path};
        case EntryFile::Kind::NotWritten:
            report::fail(run.diagnostics,
                         entryLabel(work.index, pathBelow(run.tree.rootPath, path)) + ": " +
                             file.problem + "; not extracted");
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
        case EntryWork::Step::Superseded: return {EntryOutcome::Kind::Superseded, {}};
        case EntryWork::Step::Whole:
            work.path = work.target.path;
            work.file = writeOnCallingThread(run, work.entry, work.path);
            lookAtHexCopies(run, run.window, work, currentOutputDirectory(run.tree));
            break;
        case EntryWork::Step::Threaded:
            if (!work.file) {  // not held
                work.file = writeOnCallingThread(run, work.entry, work.path);
                lookAtHexCopies(run, run.window, work, currentOutputDirectory(run.tree));
            }
            break;
    }
    EntryOutcome outcome = settleEntry(run, work, *work.file, work.path, work.onFallback);
    settleHexCopiesOf(run, work);
    return outcome;
}

bool writtenByThread(const EntryWork& work) {
    return work.step == EntryWork::Step::Threaded && work.directory;
}

// A thread's part of a chunk: the files of its threaded entries. Their
// data mostly lie back to back: one read takes them all.
void writeChunk(const ExtractionRun& run, ExistingFiles existing, WindowPool& windows,
                Chunk& chunk) {
    std::unique_ptr<ArchiveWindow> window = takeWindow(windows);
    std::optional<std::uint64_t> runStart;
    std::uint64_t runEnd = 0;
    for (const EntryWork& work : chunk.entries) {
        if (!writtenByThread(work) || work.entry.size > window->buffer.size()) continue;
        if (runStart && work.entry.offset != runEnd) break;
        if (!runStart) runStart = runEnd = work.entry.offset;
        runEnd += work.entry.size;
    }
    if (runStart) expectRun(*window, *runStart, runEnd);
    for (EntryWork& work : chunk.entries)
        if (writtenByThread(work)) {
            work.file = writeEntryFile(run.archive, *window, work.entry, *work.directory,
                                       namePartOf(work.path), existing);
            lookAtHexCopies(run, *window, work, *work.directory);
        }
    giveBackWindow(windows, std::move(window));
}

// Says what became of the chunk's entries, in table order, and gives back
// what they claimed and held.
void takeChunk(Extraction& extraction, Chunk& chunk) {
    for (EntryWork& work : chunk.entries) {
        extraction.done(work.index, work.entry, takeEntry(extraction.run, work));
        releaseEntryPaths(extraction.claims, work.claim);
        if (work.directory) releaseDirectory(extraction, directoryPartOf(work.path));
    }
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
    const unsigned threads = std::clamp(run.jobs, 1u, kMostThreads);
    const std::size_t ahead =
        std::clamp(kChunksPerThread * threads, kFewestChunksAhead, kMostChunksAhead);
    Extraction extraction{.run = run,
                          .choose = choose,
                          .done = done,
                          .existing = run.tree.existing,
                          .cursor = cursorAtStart(run.archive)};
    if (run.tree.existing == ExistingFiles::Compare) extraction.lastOfPair = repeatedPairs(run.archive);
    extraction.ring.resize(ahead);
    extraction.windows.bytes =
        std::clamp(kWindowBudgetBytes / threads, kSmallestWindowBytes, kCopyBufferBytes);
    for (Chunk& chunk : extraction.ring) planChunk(extraction, chunk);

    // Chunk i lies in ring[i % ahead]. Taking it plans chunk i + ahead into
    // its place, which a thread may take up once this returns; the first
    // chunk without entries ends the run.
    const auto prepare = [&](std::size_t i) {
        writeChunk(run, extraction.existing, extraction.windows, extraction.ring[i % ahead]);
    };
    const auto take = [&](std::size_t i) {
        Chunk& chunk = extraction.ring[i % ahead];
        if (chunk.entries.empty()) return false;
        takeChunk(extraction, chunk);
        planChunk(extraction, chunk);
        return true;
    };
    if (!extraction.ring.front().entries.empty()) {
        const parallel::RunEnd end = parallel::runInOrder(
            std::numeric_limits<std::size_t>::max(), threads, ahead, prepare, take);
        if (end == parallel::RunEnd::OutOfMemory) report::fail(run.diagnostics, "out of memory");
    }
    for (auto& [path, directory] : extraction.held) platform::closeDirectory(directory->handle);
    return {extraction.rootFailed, extraction.cursor.failure};
}

void finishExtraction(ExtractionRun& run) {
    // A hex directory whose copies went may be empty now; one that still
    // holds anything stays.
    if (run.tree.root)
        for (const std::u16string& directory : run.hexDirectoriesEmptied)
            platform::removeEmptyDirectoryIn(*run.tree.root, directory);
    closeOutputTree(run.tree);
}

}  // namespace unpack
