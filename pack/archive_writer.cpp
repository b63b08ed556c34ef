#include "pack/archive_writer.h"

#include <algorithm>
#include <array>
#include <vector>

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
// as much as reading them.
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
        if (auto put = platform::writeAll(out.file, bytes); !put)
            return writeFailure(out.target, put.error());
        return Ok{};
    }
    std::copy(bytes.begin(), bytes.end(), out.pending.begin() + static_cast<std::ptrdiff_t>(out.used));
    out.used += bytes.size();
    return Ok{};
}

// Copies the whole of an open source file of the given size into the
// archive; says what went wrong, if anything. A file with bytes beyond its
// size (one still growing, or one of /proc, whose size says 0) fails too:
// the archive would hold less than the file.
std::string copyOpenSource(ArchiveOutput& out, platform::File in, std::uint64_t size) {
    const auto endedEarly = [&](std::uint64_t got) {
        return "changed while packing (ended after " + std::to_string(got) + " of " +
               std::to_string(size) + " bytes)";
    };
    const auto holdsMore = [&] {
        return "holds more than the " + std::to_string(size) +
               " bytes its size gave (a growing file, or one whose size is not its length)";
    };
    if (size < out.pending.size()) {
        if (size + 1 > out.pending.size() - out.used) {
            if (auto flushed = flush(out); !flushed) return flushed.error();
        }
        // One byte more than expected is asked for in the same read, which
        // costs no call of its own; only the expected bytes are kept.
        auto room = std::span(out.pending).subspan(out.used, static_cast<std::size_t>(size) + 1);
        auto got = platform::readAtLeast(in, 0, room, static_cast<std::size_t>(size));
        if (!got) return "read failed: " + platform::describe(got.error());
        if (got.value() > size) return holdsMore();
        if (got.value() < size) return endedEarly(got.value());
        out.used += static_cast<std::size_t>(size);
        return {};
    }
    if (auto flushed = flush(out); !flushed) return flushed.error();
    auto copied = platform::copyRange(in, 0, size, out.file, out.pending);
    if (!copied && copied.error().writing)
        return "copying it into " + displayText(out.target) +
               " failed: " + platform::describe(copied.error().error);
    if (!copied) return "read failed: " + platform::describe(copied.error().error);
    if (copied.value() != size) return endedEarly(copied.value());
    auto beyond = platform::readAt(in, size, std::span(out.pending).first(1));
    if (!beyond) return "read failed: " + platform::describe(beyond.error());
    if (beyond.value() != 0) return holdsMore();
    return {};
}

Result<Ok, std::string> copySource(ArchiveOutput& out, const SourceFile& source) {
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
        problem = copyOpenSource(out, in.value(), source.size);
    platform::closeFile(in.value());
    if (!problem.empty()) return displayText(source.path) + ": " + problem;
    return Ok{};
}

// The kept files from first on whose data lie one after another in the
// kept archive: one range to copy. Returns one past the last of them.
std::size_t endOfKeptRun(const SourceTree& tree, std::size_t first) {
    std::size_t end = first + 1;
    while (end < tree.files.size() && tree.files[end].keptOffset &&
           *tree.files[end].keptOffset == *tree.files[end - 1].keptOffset + tree.files[end - 1].size)
        ++end;
    return end;
}

// Copies length bytes from offset in the kept archive into the archive.
Result<Ok, std::string> copyKept(ArchiveOutput& out, const KeptArchive& kept, std::uint64_t offset,
                                 std::uint64_t length) {
    const auto endedEarly = [&](std::uint64_t got) {
        return displayText(kept.path) + ": ended " + std::to_string(length - got) +
               " bytes before the data of its entries (changed while being updated?)";
    };
    if (length <= out.pending.size() - out.used) {
        auto room = std::span(out.pending).subspan(out.used, static_cast<std::size_t>(length));
        auto got = platform::readAt(*kept.file, offset, room);
        if (!got) return displayText(kept.path) + ": read failed: " + platform::describe(got.error());
        if (got.value() != length) return endedEarly(got.value());
        out.used += static_cast<std::size_t>(length);
        return Ok{};
    }
    if (auto flushed = flush(out); !flushed) return flushed;
    auto copied = platform::copyRange(*kept.file, offset, length, out.file, out.pending);
    if (!copied && copied.error().writing)
        return "copying into " + displayText(out.target) +
               " failed: " + platform::describe(copied.error().error);
    if (!copied)
        return displayText(kept.path) + ": read failed: " + platform::describe(copied.error().error);
    if (copied.value() != length) return endedEarly(copied.value());
    return Ok{};
}

Result<Ok, std::string> writeContents(const SourceTree& tree, platform::File file,
                                      std::u16string_view target, const FileWritten& fileWritten,
                                      const KeptArchive* kept) {
    ArchiveOutput out{file, target};
    std::array<std::uint8_t, vrk::kCountBytes> count{};
    vrk::store32be(count.data(), static_cast<std::uint32_t>(tree.table.size()));
    if (auto put = append(out, std::as_bytes(std::span(count))); !put) return put;
    if (auto put = append(out, std::as_bytes(std::span(tree.table))); !put) return put;
    for (std::size_t i = 0; i < tree.files.size();) {
        const SourceFile& source = tree.files[i];
        std::size_t end = i + 1;
        if (source.keptOffset) {
            if (!kept) return displayText(source.path) + ": kept data, but no archive to keep them from";
            end = endOfKeptRun(tree, i);
            const SourceFile& last = tree.files[end - 1];
            if (auto copied = copyKept(out, *kept, *source.keptOffset,
                                       *last.keptOffset + last.size - *source.keptOffset);
                !copied)
                return copied;
        } else if (auto copied = copySource(out, source); !copied) {
            return copied;
        }
        if (fileWritten)
            for (; i < end; ++i) fileWritten(tree.files[i]);
        i = end;
    }
    return flush(out);
}

}  // namespace

Result<Ok, std::string> writeArchive(const SourceTree& tree, std::u16string_view target,
                                     const FileWritten& fileWritten, const KeptArchive* kept) {
    auto created = platform::createNamedOutput(target);
    if (!created) return report::temporaryFailureText(target, created.error());
    platform::NamedOutput& output = created.value();

    auto written = writeContents(tree, output.file, target, fileWritten, kept);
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
