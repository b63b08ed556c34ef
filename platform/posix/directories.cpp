/*
 * Creates, lists and identifies directories through POSIX calls, turning each UTF-16 path into its
 * native form first and failing with kEmbeddedNul when that cannot be done. A listing opens the
 * directory once, examines each name relative to that handle, and sorts the result at the end. An
 * entry that cannot be examined stays in the list with its own error, while a failure to read the
 * directory itself fails the whole listing.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/name_codec.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

char16_t foldToUpper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - 0x20 : unit; }

// Sorted as NTFS lists ASCII names: a-z compare as A-Z, ties by the raw
// units. The same tree then lists alike on every machine.
bool listsBefore(const DirEntry& left, const DirEntry& right) {
    const std::u16string& a = left.name;
    const std::u16string& b = right.name;
    // Folding to upper case matters for the characters between Z and a: "ab" sorts before "a_"
    // because B (0x42) is below _ (0x5F), though b (0x62) is above it.
    const bool folded = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char16_t x, char16_t y) { return foldToUpper(x) < foldToUpper(y); });
    if (folded) return true;
    const bool foldedAfter = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(),
        [](char16_t x, char16_t y) { return foldToUpper(x) < foldToUpper(y); });
    // Only names equal after folding reach the raw comparison, so "README" comes before "readme"
    // and the order stays strict, as std::sort requires.
    return !foldedAfter && a < b;
}

DirEntry examine(int directory, const char* name) {
    DirEntry entry;
    entry.name = decodeName(name);
    struct stat status;
    // With flags 0 links are followed, so kind, size and identity are those of the target.
    if (::fstatat(directory, name, &status, 0) != 0) {
        // A dangling link, or an entry removed since it was listed: a file
        // that cannot be read.
        entry.statusError = SysError{errno};
        // A second look without following tells a dangling or looping link from an entry that has
        // vanished. statusError keeps the first failure either way.
        const bool leadsNowhere = isNotFound(entry.statusError) || entry.statusError.code == ELOOP;
        if (leadsNowhere && ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode))
            entry.kind = EntryKind::LinkToNothing;
        return entry;
    }
    if (S_ISDIR(status.st_mode)) {
        entry.kind = EntryKind::Directory;
        entry.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                      static_cast<std::uint64_t>(status.st_ino), true};
    } else if (S_ISREG(status.st_mode)) {
        entry.kind = EntryKind::File;
        entry.size = static_cast<std::uint64_t>(status.st_size);
    } else {
        entry.kind = EntryKind::Other;
    }
    return entry;
}

}  // namespace

Result<DirectoryCreated, SysError> createDirectory(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    if (::mkdir(native->c_str(), 0777) == 0) return DirectoryCreated::Created;
    // mkdir reports EEXIST for whatever holds the name, a file included, so AlreadyExisted alone
    // does not prove that a directory is there.
    if (errno == EEXIST) return DirectoryCreated::AlreadyExisted;
    return SysError{errno};
}

Result<std::vector<DirEntry>, SysError> listDirectory(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    const int handle = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return SysError{errno};
    // On success the stream owns handle: closedir closes it, and until then examine may use it. On
    // failure it must be closed here.
    DIR* stream = ::fdopendir(handle);
    if (!stream) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(handle);
        return SysError{error};
    }
    std::vector<DirEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared each round because a failed fstatat in examine leaves it set.
        errno = 0;
        const dirent* item = ::readdir(stream);
        if (!item) break;
        entries.push_back(examine(handle, item->d_name));
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0) return SysError{error};
    std::sort(entries.begin(), entries.end(), listsBefore);
    return entries;
}

Result<FileIdentity, SysError> identifyDirectory(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    struct stat status;
    if (::stat(native->c_str(), &status) != 0) return SysError{errno};
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino), true};
}

bool isDirectory(std::u16string_view path) {
    const auto native = nativePath(path);
    struct stat status;
    return native && ::stat(native->c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// ENOTDIR means that a component along the path is not a directory, so nothing can exist below it.
bool isNotFound(SysError error) { return error.code == ENOENT || error.code == ENOTDIR; }

bool alreadyExists(SysError error) { return error.code == EEXIST; }

}  // namespace platform
