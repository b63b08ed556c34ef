#include "pack/archive_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "parallel/ordered_work.h"
#include "report/diagnostics.h"

namespace pack {

namespace {

using platform::displayText;

constexpr std::size_t kCopyBufferBytes = 1 << 20;

std::string writeFailure(std::u16string_view target, platform::SysError error) {
    return displayText(target) + ": write failed: " + platform::describe(error);
}

// The archive being written. Small pieces are gathered in one buffer and
// written together: with many small files, a write each would cost about
// as much as reading them. Everything is written in order by one thread.
struct ArchiveOutput {
    platform::File file;
    std::u16string_view target;
    std::vector<std::byte> pending = std::vector<std::byte>(kCopyBufferBytes);
    std::size_t used = 0;
};

Result<Ok, std::string> flush(ArchiveOutput& out) {
    auto put = platform::writeAll(out.file, std::span(out.pending).first(out.used));
    out.used = 0;
    if (!put) return writeFailure(out.target, put.error());
    return Ok{};
}

// Writes bytes after what is pending, without gathering them first.
Result<Ok, std::string> writeThrough(ArchiveOutput& out, std::span<const std::byte> bytes) {
    if (bytes.empty()) return Ok{};
    if (auto flushed = flush(out); !flushed) return flushed;
    auto put = platform::writeAll(out.file, bytes);
    if (!put) return writeFailure(out.target, put.error());
    return Ok{};
}

Result<Ok, std::string> append(ArchiveOutput& out, std::span<const std::byte> bytes) {
    if (bytes.size() > out.pending.size()) return writeThrough(out, bytes);
    if (bytes.size() > out.pending.size() - out.used) {
        if (auto flushed = flush(out); !flushed) return flushed;
    }
    std::copy(bytes.begin(), bytes.end(), out.pending.begin() + static_cast<std::ptrdiff_t>(out.used));
    out.used += bytes.size();
    return Ok{};
}

// One piece of the data area: a source file, or a run of kept entries that
// lie one after another in the kept archive, copied as one range.
struct Piece {
    EntryCursor first;
    std::size_t endEntry = 0;  // entries [first.entry, endEntry)
    std::uint64_t length = 0;
    const SourceFile* file = nullptr;  // null: kept data
    std::uint64_t keptOffset = 0;
};

// The piece that begins at `at`, which is moved past it. Pieces are made
// as they are needed, never held for the whole table: an edited archive
// may have millions of entries.
Piece nextPiece(const SourceTree& tree, EntryCursor& at) {
    Piece piece{at, at.entry + 1, 0, nullptr, 0};
    const EntryData first = entryData(tree, at);
    advance(tree, at);
    piece.length = first.size;
    piece.file = first.file;
    piece.keptOffset = first.keptOffset;
    if (first.file) return piece;
    std::uint64_t end = first.keptOffset + first.size;
    while (at.entry < tree.table.size()) {
        const EntryData next = entryData(tree, at);
        if (next.file || next.keptOffset != end) break;
        end += next.size;
        advance(tree, at);
    }
    piece.endEntry = at.entry;
    piece.length = end - first.keptOffset;
    return piece;
}

bool isSmall(const Piece& piece) { return piece.length < kCopyBufferBytes; }

// Pieces handed to a worker together: small ones up to a batch's bytes or
// count, a large one alone. Its pieces are made again from its first
// entry when it is read and written.
struct Batch {
    EntryCursor first;
    std::size_t endEntry = 0;
};

constexpr std::uint64_t kBatchBytes = 256 * 1024;
constexpr std::size_t kBatchPieces = 64;

std::vector<Batch> batchesOf(const SourceTree& tree) {
    std::vector<Batch> batches;
    EntryCursor at;
    std::optional<Piece> waiting;  // made while filling the batch before
    while (waiting || at.entry < tree.table.size()) {
        const Piece first = waiting ? *waiting : nextPiece(tree, at);
        waiting.reset();
        Batch batch{first.first, first.endEntry};
        if (isSmall(first)) {
            std::uint64_t bytes = first.length;
            for (std::size_t pieces = 1; pieces < kBatchPieces && at.entry < tree.table.size();
                 ++pieces) {
                const Piece next = nextPiece(tree, at);
                if (!isSmall(next) || bytes + next.length > kBatchBytes) {
                    waiting = next;
                    break;
                }
                bytes += next.length;
                batch.endEntry = next.endEntry;
            }
        }
        batches.push_back(batch);
    }
    return batches;
}

// Calls use(piece, index within the batch) for each piece of the batch.
template <typename Use>
void forEachPiece(const SourceTree& tree, const Batch& batch, Use use) {
    EntryCursor at = batch.first;
    for (std::size_t index = 0; at.entry < batch.endEntry; ++index) {
        const Piece piece = nextPiece(tree, at);
        if (!use(piece, index)) return;
    }
}

// A batch made ready by a worker: its small pieces read one after another
// into bytes, as they will lie in the archive, and what went wrong with
// each. The writing thread writes bytes as they are. A large piece is
// copied by the writing thread in its turn: copies side by side into one
// file only contend for it.
struct PreparedBatch {
    std::vector<std::byte> bytes;
    std::size_t used = 0;
    std::vector<std::string> problems;  // one per piece, empty if it is ready
};

struct WriteRun {
    const SourceTree& tree;
    const KeptArchive* kept;
    ArchiveOutput& out;
};

std::string endedEarlyText(std::uint64_t got, std::uint64_t size) {
    return "changed while packing (ended after " + std::to_string(got) + " of " +
           std::to_string(size) + " bytes)";
}

std::string holdsMoreText(std::uint64_t size) {
    return "holds more than the " + std::to_string(size) +
           " bytes its size gave (a growing file, or one whose size is not its length)";
}

std::string copyFailureText(const ArchiveOutput& out, const platform::CopyFailure& failure,
                            std::u16string_view source) {
    if (failure.writing)
        return "copying it into " + displayText(out.target) +
               " failed: " + platform::describe(failure.error);
    return displayText(source) + ": read failed: " + platform::describe(failure.error);
}

// Opens a source file and checks that its size is still the walk's, then
// lets use read or copy it. Returns what went wrong, with the file's path.
template <typename Use>
std::string withSource(const SourceFile& source, Use use) {
    auto in = platform::openForRead(source.path);
    if (!in) return displayText(source.path) + ": can't open: " + platform::describe(in.error());
    std::string problem;
    auto size = platform::regularFileSize(in.value());
    if (!size)
        problem = platform::describe(size.error());
    else if (size.value() != source.size)
        problem = "changed while packing (" + std::to_string(source.size) + " bytes, now " +
                  std::to_string(size.value()) + ")";
    else
        problem = use(in.value());
    platform::closeFile(in.value());
    if (!problem.empty()) return displayText(source.path) + ": " + problem;
    return {};
}

// Copies a large open source file of the given size to the archive's end. A
// file with bytes beyond its size (one still growing, or one of /proc,
// whose size says 0) fails too: the archive would hold less than the file.
std::string copyLargeSource(const ArchiveOutput& out, const SourceFile& source, platform::File in,
                            std::vector<std::byte>& scratch) {
    scratch.resize(std::max(scratch.size(), kCopyBufferBytes));
    auto copied = platform::copyRange(in, 0, source.size, out.file, scratch);
    if (!copied && copied.error().writing)
        return "copying it into " + displayText(out.target) +
               " failed: " + platform::describe(copied.error().error);
    if (!copied) return "read failed: " + platform::describe(copied.error().error);
    if (copied.value() != source.size) return endedEarlyText(copied.value(), source.size);
    auto beyond = platform::readAt(in, source.size, std::span(scratch).first(1));
    if (!beyond) return "read failed: " + platform::describe(beyond.error());
    if (beyond.value() != 0) return holdsMoreText(source.size);
    return {};
}

// Reads a small source file into into, which holds one byte more than the
// file should: that byte is asked for in the same read, which costs no
// call of its own, and tells a file that grew.
std::string readSmallSource(const SourceFile& source, std::span<std::byte> into) {
    return withSource(source, [&](platform::File in) -> std::string {
        auto got = platform::readAtLeast(in, 0, into, static_cast<std::size_t>(source.size));
        if (!got) return "read failed: " + platform::describe(got.error());
        if (got.value() > source.size) return holdsMoreText(source.size);
        if (got.value() < source.size) return endedEarlyText(got.value(), source.size);
        return {};
    });
}

std::string keptEndedEarlyText(const KeptArchive& kept, std::uint64_t missing) {
    return displayText(kept.path) + ": ended " + std::to_string(missing) +
           " bytes before the data of its entries (changed while being updated?)";
}

// Reads a small run of kept data, from the given offset of the kept archive.
std::string readSmallKept(const KeptArchive& kept, std::uint64_t from, std::span<std::byte> into) {
    auto got = platform::readAt(*kept.file, from, into);
    if (!got) return displayText(kept.path) + ": read failed: " + platform::describe(got.error());
    if (got.value() != into.size()) return keptEndedEarlyText(kept, into.size() - got.value());
    return {};
}

// Copies a large piece to the archive's end, right after what is pending.
std::string copyLargeInTurn(const WriteRun& run, const Piece& piece, std::vector<std::byte>& scratch) {
    if (auto flushed = flush(run.out); !flushed) return flushed.error();
    if (piece.file)
        return withSource(*piece.file, [&](platform::File in) {
            return copyLargeSource(run.out, *piece.file, in, scratch);
        });
    const KeptArchive& kept = *run.kept;
    scratch.resize(std::max(scratch.size(), kCopyBufferBytes));
    auto copied =
        platform::copyRange(*kept.file, piece.keptOffset, piece.length, run.out.file, scratch);
    if (!copied) return copyFailureText(run.out, copied.error(), kept.path);
    if (copied.value() != piece.length)
        return keptEndedEarlyText(kept, piece.length - copied.value());
    return {};
}

// Reads the small pieces of a batch one after another into prepared.bytes,
// as they will lie in the archive. A large piece, alone in its batch, is
// left to copyLargeInTurn.
void prepareBatch(const WriteRun& run, const Batch& batch, PreparedBatch& prepared) {
    prepared.problems.clear();
    prepared.used = 0;
    std::size_t total = 0;
    bool small = true;
    forEachPiece(run.tree, batch, [&](const Piece& piece, std::size_t) {
        prepared.problems.emplace_back();
        small = isSmall(piece);
        total += static_cast<std::size_t>(piece.length);
        return small;
    });
    if (!small) return;
    // Only grown, never shrunk: the buffer is reused batch after batch.
    prepared.bytes.resize(std::max(prepared.bytes.size(), total + 1));
    forEachPiece(run.tree, batch, [&](const Piece& piece, std::size_t index) {
        const auto length = static_cast<std::size_t>(piece.length);
        std::string& problem = prepared.problems[index];
        const std::span<std::byte> into = std::span(prepared.bytes).subspan(prepared.used);
        if (!piece.file) problem = readSmallKept(*run.kept, piece.keptOffset, into.first(length));
        else problem = readSmallSource(*piece.file, into.first(length + 1));
        prepared.used += length;
        return true;
    });
}

// Batches of this many bytes or fewer are gathered with what is pending;
// larger ones are written as the worker read them, without a copy.
constexpr std::size_t kGatheredBatchBytes = 64 * 1024;

void announce(const WriteRun& run, const Piece& piece, const FileWritten& fileWritten) {
    if (!fileWritten) return;
    if (piece.file) {
        fileWritten(*piece.file);
        return;
    }
    for (EntryCursor at = piece.first; at.entry < piece.endEntry; advance(run.tree, at))
        fileWritten(SourceFile{{}, entryData(run.tree, at).size});
}

// Writes a batch into the archive and announces each file it holds; or
// announces the files before its first piece that failed and says what
// went wrong with that piece (the archive is then given up).
Result<Ok, std::string> takeBatch(const WriteRun& run, const Batch& batch,
                                  const PreparedBatch& prepared, std::vector<std::byte>& copyScratch,
                                  const FileWritten& fileWritten) {
    std::string problem;
    forEachPiece(run.tree, batch, [&](const Piece& piece, std::size_t index) {
        problem = prepared.problems[index];
        if (problem.empty() && !isSmall(piece)) problem = copyLargeInTurn(run, piece, copyScratch);
        return problem.empty();
    });
    if (!problem.empty()) {
        // What went before the failed piece was read whole.
        forEachPiece(run.tree, batch, [&](const Piece& piece, std::size_t index) {
            if (!prepared.problems[index].empty()) return false;
            if (isSmall(piece)) announce(run, piece, fileWritten);
            return true;
        });
        return problem;
    }
    const auto bytes = std::span<const std::byte>(prepared.bytes).first(prepared.used);
    auto put = bytes.size() <= kGatheredBatchBytes ? append(run.out, bytes)
                                                   : writeThrough(run.out, bytes);
    if (!put) return put;
    forEachPiece(run.tree, batch, [&](const Piece& piece, std::size_t) {
        announce(run, piece, fileWritten);
        return true;
    });
    return Ok{};
}

Result<Ok, std::string> writeContents(const SourceTree& tree, ArchiveOutput& out,
                                      const FileWritten& fileWritten, const KeptArchive* kept,
                                      unsigned jobs) {
    std::array<std::uint8_t, vrk::kCountBytes> count{};
    vrk::store32be(count.data(), static_cast<std::uint32_t>(tree.table.size()));
    if (auto put = append(out, std::as_bytes(std::span(count))); !put) return put;
    if (auto put = append(out, std::as_bytes(std::span(tree.table))); !put) return put;

    if (!kept && !tree.fromFile.empty())
        for (const bool file : tree.fromFile)
            if (!file) return std::string("kept data, but no archive to keep them from");
    const WriteRun run{tree, kept, out};
    // Small pieces go to the workers in batches: a hand-over per file would
    // cost more than reading it. Enough batches ahead keep every worker
    // busy; each holds at most about 1 MiB, so memory stays bounded.
    const std::vector<Batch> batches = batchesOf(tree);
    const std::size_t ahead = std::min<std::size_t>(4 * std::max(jobs, 1u), 16);
    std::vector<PreparedBatch> slots(ahead);
    std::vector<std::byte> copyScratch;  // the writing thread's, for large copies
    Result<Ok, std::string> result = Ok{};
    const parallel::RunEnd end = parallel::runInOrder(
        batches.size(), jobs, ahead,
        [&](std::size_t b) { prepareBatch(run, batches[b], slots[b % ahead]); },
        [&](std::size_t b) {
            result = takeBatch(run, batches[b], slots[b % ahead], copyScratch, fileWritten);
            return result.ok();
        });
    if (end == parallel::RunEnd::OutOfMemory)
        return displayText(out.target) + ": out of memory while reading the files";
    if (!result) return result;
    return flush(out);
}

}  // namespace

Result<Ok, std::string> writeArchive(const SourceTree& tree, std::u16string_view target,
                                     const FileWritten& fileWritten, const KeptArchive* kept,
                                     unsigned jobs, const BeforeRename& beforeRename) {
    auto created = platform::createNamedOutput(target);
    if (!created) return report::temporaryFailureText(target, created.error());
    platform::NamedOutput& output = created.value();

    ArchiveOutput out{output.file, target};
    auto written = writeContents(tree, out, fileWritten, kept, jobs);
    if (kept && kept->file->isOpen()) platform::closeFile(*kept->file);
    if (!written) {
        platform::discardNamedOutput(output);
        return written;
    }
    if (beforeRename) {
        // Closed first, so that a failed close is a failed write before
        // anything else is written, and held meanwhile: beforeRename writes
        // a file of its own, which takes this thread's mark of the file in
        // progress.
        auto closed = platform::closeNamedOutput(output);
        if (!closed) {
            platform::discardNamedOutput(output);
            return writeFailure(target, closed.error());
        }
        platform::HeldFile held;
        if (!output.temporary.path.empty()) held = platform::holdFile(output.temporary.path);
        auto ready = beforeRename();
        if (!ready) {
            platform::discardNamedOutput(output);
            platform::releaseFile(held);
            return ready;
        }
        auto committed = platform::commitNamedOutput(output);
        platform::releaseFile(held);
        if (committed) return Ok{};
        return report::temporaryFailureText(target, committed.error());
    }
    auto committed = platform::commitNamedOutput(output);
    if (committed) return Ok{};
    return report::temporaryFailureText(target, committed.error());
}

}  // namespace pack
