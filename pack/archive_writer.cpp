#include "pack/archive_writer.h"

#include <algorithm>
#include <array>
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

Result<Ok, std::string> append(ArchiveOutput& out, std::span<const std::byte> bytes) {
    if (bytes.size() > out.pending.size() - out.used) {
        if (auto flushed = flush(out); !flushed) return flushed;
    }
    if (bytes.size() > out.pending.size()) {
        auto put = platform::writeAll(out.file, bytes);
        if (!put) return writeFailure(out.target, put.error());
        return Ok{};
    }
    std::copy(bytes.begin(), bytes.end(), out.pending.begin() + static_cast<std::ptrdiff_t>(out.used));
    out.used += bytes.size();
    return Ok{};
}

// One piece of the data area: a source file, or a run of kept entries that
// lie one after another in the kept archive, copied as one range.
struct Piece {
    std::size_t firstFile = 0, endFile = 0;  // tree.files[firstFile, endFile)
    std::uint64_t length = 0;
    bool kept = false;
};

// The kept files from first on whose data lie one after another in the
// kept archive. Returns one past the last of them.
std::size_t endOfKeptRun(const SourceTree& tree, std::size_t first) {
    std::size_t end = first + 1;
    while (end < tree.files.size() && tree.files[end].keptOffset &&
           *tree.files[end].keptOffset == *tree.files[end - 1].keptOffset + tree.files[end - 1].size)
        ++end;
    return end;
}

std::vector<Piece> piecesOf(const SourceTree& tree) {
    std::vector<Piece> pieces;
    for (std::size_t first = 0; first < tree.files.size();) {
        Piece piece{first, first + 1, tree.files[first].size, false};
        if (tree.files[first].keptOffset) {
            piece.kept = true;
            piece.endFile = endOfKeptRun(tree, first);
            const SourceFile& last = tree.files[piece.endFile - 1];
            piece.length = *last.keptOffset + last.size - *tree.files[first].keptOffset;
        }
        pieces.push_back(piece);
        first = piece.endFile;
    }
    return pieces;
}

bool isSmall(const Piece& piece) { return piece.length < kCopyBufferBytes; }

// Pieces handed to a worker together: small ones up to a batch's bytes or
// count, a large one alone.
struct Batch {
    std::size_t firstPiece = 0, endPiece = 0;
};

constexpr std::uint64_t kBatchBytes = 256 * 1024;
constexpr std::size_t kBatchPieces = 64;

std::vector<Batch> batchesOf(const std::vector<Piece>& pieces) {
    std::vector<Batch> batches;
    for (std::size_t first = 0; first < pieces.size();) {
        std::size_t end = first + 1;
        std::uint64_t bytes = pieces[first].length;
        if (isSmall(pieces[first]))
            while (end < pieces.size() && end - first < kBatchPieces && isSmall(pieces[end]) &&
                   bytes + pieces[end].length <= kBatchBytes)
                bytes += pieces[end++].length;
        batches.push_back({first, end});
        first = end;
    }
    return batches;
}

// A piece made ready by a worker: a small one read into data, or what went
// wrong. Large ones are copied by the writing thread, one after another:
// copies side by side into one file only contend for it.
struct PreparedPiece {
    std::vector<std::byte> data;
    std::string problem;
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

// Copies a large open source file of the given size to the archive's end. A
// file with bytes beyond its size (one still growing, or one of /proc,
// whose size says 0) fails too: the archive would hold less than the file.
std::string copyLargeSource(const WriteRun& run, const Piece& piece, platform::File in,
                            std::vector<std::byte>& scratch) {
    const SourceFile& source = run.tree.files[piece.firstFile];
    scratch.resize(kCopyBufferBytes);
    auto copied = platform::copyRange(in, 0, source.size, run.out.file, scratch);
    if (!copied && copied.error().writing)
        return "copying it into " + displayText(run.out.target) +
               " failed: " + platform::describe(copied.error().error);
    if (!copied) return "read failed: " + platform::describe(copied.error().error);
    if (copied.value() != source.size) return endedEarlyText(copied.value(), source.size);
    auto beyond = platform::readAt(in, source.size, std::span(scratch).first(1));
    if (!beyond) return "read failed: " + platform::describe(beyond.error());
    if (beyond.value() != 0) return holdsMoreText(source.size);
    return {};
}

// Reads a small source file into prepared; a large one is copied into the
// archive when it is its turn (inTurn).
void prepareSource(const WriteRun& run, const Piece& piece, PreparedPiece& prepared,
                   bool inTurn = false) {
    const SourceFile& source = run.tree.files[piece.firstFile];
    if (!isSmall(piece) && !inTurn) return;
    auto in = platform::openForRead(source.path);
    if (!in) {
        prepared.problem = displayText(source.path) + ": can't open: " + platform::describe(in.error());
        return;
    }
    std::string problem;
    auto size = platform::regularFileSize(in.value());
    if (!size) {
        problem = platform::describe(size.error());
    } else if (size.value() != source.size) {
        problem = "changed while packing (" + std::to_string(source.size) + " bytes, now " +
                  std::to_string(size.value()) + ")";
    } else if (isSmall(piece)) {
        // One byte more than expected is asked for in the same read, which
        // costs no call of its own; only the expected bytes are kept.
        prepared.data.resize(static_cast<std::size_t>(source.size) + 1);
        auto got = platform::readAtLeast(in.value(), 0, prepared.data,
                                         static_cast<std::size_t>(source.size));
        if (!got) problem = "read failed: " + platform::describe(got.error());
        else if (got.value() > source.size) problem = holdsMoreText(source.size);
        else if (got.value() < source.size) problem = endedEarlyText(got.value(), source.size);
        prepared.data.resize(static_cast<std::size_t>(source.size));
    } else {
        problem = copyLargeSource(run, piece, in.value(), prepared.data);
    }
    platform::closeFile(in.value());
    if (!problem.empty()) prepared.problem = displayText(source.path) + ": " + problem;
}

std::string keptEndedEarlyText(const KeptArchive& kept, std::uint64_t missing) {
    return displayText(kept.path) + ": ended " + std::to_string(missing) +
           " bytes before the data of its entries (changed while being updated?)";
}

// The same for a run of kept data.
void prepareKept(const WriteRun& run, const Piece& piece, PreparedPiece& prepared,
                 bool inTurn = false) {
    const KeptArchive& kept = *run.kept;
    const std::uint64_t from = *run.tree.files[piece.firstFile].keptOffset;
    if (isSmall(piece)) {
        prepared.data.resize(static_cast<std::size_t>(piece.length));
        auto got = platform::readAt(*kept.file, from, prepared.data);
        if (!got)
            prepared.problem = displayText(kept.path) + ": read failed: " + platform::describe(got.error());
        else if (got.value() != piece.length)
            prepared.problem = keptEndedEarlyText(kept, piece.length - got.value());
        return;
    }
    if (!inTurn) return;
    prepared.data.resize(kCopyBufferBytes);
    auto copied = platform::copyRange(*kept.file, from, piece.length, run.out.file, prepared.data);
    if (!copied) prepared.problem = copyFailureText(run.out, copied.error(), kept.path);
    else if (copied.value() != piece.length)
        prepared.problem = keptEndedEarlyText(kept, piece.length - copied.value());
}

// A large piece, copied in its turn right after what is pending.
Result<Ok, std::string> copyInTurn(const WriteRun& run, const Piece& piece) {
    if (auto flushed = flush(run.out); !flushed) return flushed;
    PreparedPiece copied;
    if (piece.kept) prepareKept(run, piece, copied, true);
    else prepareSource(run, piece, copied, true);
    if (!copied.problem.empty()) return copied.problem;
    return Ok{};
}

Result<Ok, std::string> takePiece(const WriteRun& run, const Piece& piece, PreparedPiece& prepared) {
    if (!prepared.problem.empty()) return prepared.problem;
    if (isSmall(piece)) return append(run.out, prepared.data);
    return copyInTurn(run, piece);
}

Result<Ok, std::string> writeContents(const SourceTree& tree, ArchiveOutput& out,
                                      const FileWritten& fileWritten, const KeptArchive* kept,
                                      unsigned jobs) {
    std::array<std::uint8_t, vrk::kCountBytes> count{};
    vrk::store32be(count.data(), static_cast<std::uint32_t>(tree.table.size()));
    if (auto put = append(out, std::as_bytes(std::span(count))); !put) return put;
    if (auto put = append(out, std::as_bytes(std::span(tree.table))); !put) return put;

    const std::vector<Piece> pieces = piecesOf(tree);
    for (const Piece& piece : pieces)
        if (piece.kept && !kept)
            return displayText(tree.files[piece.firstFile].path) +
                   ": kept data, but no archive to keep them from";
    const WriteRun run{tree, kept, out};
    // Small pieces go to the workers in batches: a hand-over per file would
    // cost more than reading it. Enough batches ahead keep every worker
    // busy; each holds at most about 1.25 MiB, so memory stays bounded.
    const std::vector<Batch> batches = batchesOf(pieces);
    const std::size_t ahead = std::min<std::size_t>(4 * std::max(jobs, 1u), 16);
    std::vector<std::vector<PreparedPiece>> slots(ahead);
    Result<Ok, std::string> result = Ok{};
    const parallel::RunEnd end = parallel::runInOrder(
        batches.size(), jobs, ahead,
        [&](std::size_t b) {
            std::vector<PreparedPiece>& slot = slots[b % ahead];
            slot.resize(batches[b].endPiece - batches[b].firstPiece);
            for (std::size_t i = batches[b].firstPiece; i < batches[b].endPiece; ++i) {
                PreparedPiece& prepared = slot[i - batches[b].firstPiece];
                prepared.problem.clear();
                if (pieces[i].kept) prepareKept(run, pieces[i], prepared);
                else prepareSource(run, pieces[i], prepared);
            }
        },
        [&](std::size_t b) {
            for (std::size_t i = batches[b].firstPiece; i < batches[b].endPiece; ++i) {
                result = takePiece(run, pieces[i], slots[b % ahead][i - batches[b].firstPiece]);
                if (!result) return false;
                if (fileWritten)
                    for (std::size_t file = pieces[i].firstFile; file < pieces[i].endFile; ++file)
                        fileWritten(tree.files[file]);
            }
            return true;
        });
    if (end == parallel::RunEnd::OutOfMemory)
        return displayText(out.target) + ": out of memory while reading the files";
    if (!result) return result;
    return flush(out);
}

}  // namespace

Result<Ok, std::string> writeArchive(const SourceTree& tree, std::u16string_view target,
                                     const FileWritten& fileWritten, const KeptArchive* kept,
                                     unsigned jobs) {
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
    auto committed = platform::commitNamedOutput(output);
    if (committed) return Ok{};
    return report::temporaryFailureText(target, committed.error());
}

}  // namespace pack
