/*
 * Tells whether the file at an entry's name already holds that entry's data, by comparing bytes
 * and without writing to it. examineExisting opens the name, sorts the errors of opening into
 * Missing or Different, and hands an open file to compareWithEntry. Trouble reading the existing
 * file counts as Different, while trouble reading the archive is Failed, since then nothing is
 * known about the file.
 */
#include "unpack/existing_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace unpack {

namespace {

using ExistingKind = ExistingFile::Kind;

ExistingFile archiveReadFailed(const ArchiveInput& archive, platform::SysError error) {
    return {ExistingKind::Failed, "reading its data from " + platform::displayText(archive.path) +
                              " failed: " + platform::describe(error)};
}

ExistingFile archiveEndedEarly(const ArchiveInput& archive) {
    return {ExistingKind::Failed, platform::displayText(archive.path) + " ended early while reading its data"};
}

}  // namespace

ExistingFile compareWithEntry(const ArchiveInput& archive, ArchiveWindow& window,
                              const vrk::EntryFields& entry, platform::File existing) {
    auto size = platform::regularFileSize(existing);
    // Sizes are compared before any data is read, so a file of another length costs no archive
    // access.
    if (!size || size.value() != entry.size) return {ExistingKind::Different, {}};
    // Small entries come from the window, which may hold them already;
    // larger ones are read beside the file, a chunk at a time.
    std::span<const std::byte> whole;
    if (entry.size <= window.buffer.size()) {
        auto bytes = windowBytes(window, archive.file, entry.offset, entry.size);
        if (!bytes) return archiveReadFailed(archive, bytes.error());
        if (bytes.value().size() != entry.size) return archiveEndedEarly(archive);
        // This view outlives bytes and points at the window's data, so the window must not be
        // refilled until the loop below is done.
        whole = bytes.value();
    }
    // An entry of 150000 bytes is compared in steps of 65536, 65536 and 18928. For an empty entry
    // the chunk is 0, the loop doesn't run and an empty file is the Same.
    const std::size_t chunk = std::min<std::uint64_t>(entry.size, kCompareChunkBytes);
    std::vector<std::byte> mine(chunk);
    // The second buffer is needed only when the archive is read directly.
    std::vector<std::byte> theirs(whole.empty() ? chunk : 0);
    for (std::uint64_t done = 0; done < entry.size;) {
        const std::size_t length = std::min<std::uint64_t>(chunk, entry.size - done);
        auto got = platform::readAt(existing, done, std::span(mine).first(length));
        // The size matched above, so a short read here means the file shrank meanwhile; it no
        // longer holds the entry's data.
        if (!got || got.value() != length) return {ExistingKind::Different, {}};
        std::span<const std::byte> expected;
        if (!whole.empty()) {
            expected = whole.subspan(done, length);
        } else {
            auto read =
                platform::readAt(archive.file, entry.offset + done, std::span(theirs).first(length));
            if (!read) return archiveReadFailed(archive, read.error());
            if (read.value() != length) return archiveEndedEarly(archive);
            expected = std::span(theirs).first(length);
        }
        if (std::memcmp(mine.data(), expected.data(), length) != 0) return {ExistingKind::Different, {}};
        done += length;
    }
    return {ExistingKind::Same, {}};
}

ExistingFile examineExisting(const ArchiveInput& archive, ArchiveWindow& window,
                             const vrk::EntryFields& entry, const platform::Directory& directory,
                             std::u16string_view name) {
    auto opened = platform::openExistingFileIn(directory, name);
    if (!opened) {
        // A directory there fails the file's creation, as it always has; a
        // name the system refuses fails it with the system's reason.
        const platform::SysError error = opened.error();
        if (platform::isNotFound(error) || error.code == platform::kUnusableName ||
            error.code == platform::kEmbeddedNul || error.code == platform::kIsDirectory)
            return {ExistingKind::Missing, {}};
        return {ExistingKind::Different, {}};  // a link, a FIFO, a device, a file not to be read
    }
    platform::File file = opened.value();
    // compareWithEntry returns from many places and leaves the file open, so the one close below
    // serves them all.
    ExistingFile found = compareWithEntry(archive, window, entry, file);
    platform::closeFile(file);
    return found;
}

}  // namespace unpack
