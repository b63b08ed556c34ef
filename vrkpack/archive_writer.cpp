/*
 * Writes a walked tree out as an archive: an entry count, the table, then the contents of the
 * files in table order. Everything goes to a temporary file beside the target, which takes the
 * target's name only after the writing and the close have both succeeded, so a failed run leaves
 * an earlier archive as it was. The table goes out as it stands, so it must be complete before the
 * call.
 */
#include "vrkpack/archive_writer.h"

#include <array>
#include <random>
#include <vector>

namespace vrkpack {

namespace {

using platform::displayText;

constexpr std::size_t kCopyBufferBytes = 1 << 20;
constexpr int kTemporaryNameAttempts = 16;

// The open file and its path travel together: writeArchive has to close the one, then rename or
// remove the other.
struct Temporary {
    std::u16string path;
    platform::File file;
};

// A new file beside target under a name no other run is using.
Result<Temporary, std::string> createTemporary(std::u16string_view target) {
    std::random_device entropy;
    platform::SysError lastError;
    // Any failure, not just a name already taken, leads to another random name; after 16 tries the
    // last error is the one reported.
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::u16string path = std::u16string(target) + u".tmp-" + vrk::formatHexName(entropy());
        auto file = platform::createNew(path);
        if (file) return Temporary{std::move(path), file.value()};
        lastError = file.error();
    }
    return "can't create a temporary file beside " + displayText(target) + ": " +
           platform::describe(lastError);
}

// Appends one source to out. The size must still be the one the walk measured, since a longer or
// shorter file would shift the data of those after it.
Result<Ok, std::string> copySource(const SourceFile& source, platform::File out,
                                   std::u16string_view target, std::span<std::byte> buffer) {
    auto in = platform::openForRead(source.path);
    if (!in) return displayText(source.path) + ": can't open: " + platform::describe(in.error());
    std::string problem;
    auto size = platform::regularFileSize(in.value());
    if (!size) {
        problem = platform::describe(size.error());
    } else if (size.value() != source.size) {
        problem = "changed while packing (" + std::to_string(source.size) + " bytes, now " +
                  std::to_string(size.value()) + ")";
    } else {
        auto copied = platform::copyRange(in.value(), 0, source.size, out, buffer);
        // The size can match at open and the file still shrink during the copy, so the count
        // copied is compared too.
        if (!copied)
            problem = "copying it into " + displayText(target) +
                      " failed: " + platform::describe(copied.error());
        else if (copied.value() != source.size)
            problem = "changed while packing (ended after " + std::to_string(copied.value()) +
                      " of " + std::to_string(source.size) + " bytes)";
    }
    // Problems are collected in a string rather than returned at once, so that each path past the
    // open reaches this close.
    platform::closeFile(in.value());
    if (!problem.empty()) return displayText(source.path) + ": " + problem;
    return Ok{};
}

std::string writeFailure(std::u16string_view target, platform::SysError error) {
    return displayText(target) + ": write failed: " + platform::describe(error);
}

Result<Ok, std::string> writeContents(const SourceTree& tree, platform::File out,
                                      std::u16string_view target) {
    std::array<std::uint8_t, vrk::kCountBytes> count{};
    // The count is stored high byte first: 258 entries give 00 00 01 02.
    vrk::store32be(count.data(), static_cast<std::uint32_t>(tree.table.size()));
    if (auto put = platform::writeAll(out, std::as_bytes(std::span(count))); !put)
        return writeFailure(target, put.error());
    if (auto put = platform::writeAll(out, std::as_bytes(std::span(tree.table))); !put)
        return writeFailure(target, put.error());
    std::vector<std::byte> buffer(kCopyBufferBytes);
    for (const SourceFile& source : tree.files)
        if (auto copied = copySource(source, out, target, buffer); !copied) return copied;
    return Ok{};
}

}  // namespace

Result<Ok, std::string> writeArchive(const SourceTree& tree, std::u16string_view target) {
    auto created = createTemporary(target);
    if (!created) return created.error();
    Temporary& temporary = created.value();

    Result<Ok, std::string> outcome = writeContents(tree, temporary.file, target);
    auto closed = platform::closeFile(temporary.file);
    // A close can report a write that failed late, so it counts as a failure, but an earlier error
    // is kept.
    if (outcome && !closed) outcome = writeFailure(target, closed.error());
    if (outcome) {
        if (auto renamed = platform::renameReplacing(temporary.path, target); !renamed)
            outcome = "can't replace " + displayText(target) + ": " +
                      platform::describe(renamed.error());
    }
    // Reached after a failed write, close or rename alike; the file is already closed here.
    if (!outcome) platform::removeFile(temporary.path);
    return outcome;
}

}  // namespace vrkpack
