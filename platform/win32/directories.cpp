// Directories through CreateDirectoryW and FindFirstFileW: entries come in
// the order the system lists them, "." and ".." included.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/sys_error.h"
#include "platform/win32/wide_path.h"

namespace platform {

namespace {

DirEntry entryOf(const WIN32_FIND_DATAW& found) {
    DirEntry entry;
    entry.name = fromWide(found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        entry.kind = EntryKind::Directory;  // no identity: known stays false
    } else {
        entry.kind = EntryKind::File;
        entry.size = std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
    }
    return entry;
}

}  // namespace

Result<DirectoryCreated, SysError> createDirectory(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    if (notCreatableAsNamed(path)) return SysError{ERROR_INVALID_NAME};
    if (CreateDirectoryW(wide->c_str(), nullptr)) return DirectoryCreated::Created;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return DirectoryCreated::AlreadyExisted;
    return lastWin32Error();
}

Result<std::vector<DirEntry>, SysError> listDirectory(std::u16string_view path) {
    std::u16string pattern(path);
    pattern += u"/*.*";
    const auto wide = widePath(pattern);
    if (!wide) return SysError{kEmbeddedNul};
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide->c_str(), &found);
    std::vector<DirEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        const SysError error = lastWin32Error();
        // Nothing matched: a directory without even "." and "..", such as
        // the root of a drive.
        if (error.code == ERROR_FILE_NOT_FOUND) return entries;
        // A file in place of the directory: systems differ in what they say
        // (Wine: an invalid name), so say it as ENOTDIR would.
        const auto directory = widePath(path);
        const DWORD attributes = GetFileAttributesW(directory->c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return SysError{ERROR_DIRECTORY};
        return error;
    }
    do {
        entries.push_back(entryOf(found));
    } while (FindNextFileW(search, &found));
    const SysError ended = lastWin32Error();
    FindClose(search);
    if (ended.code != ERROR_NO_MORE_FILES) return ended;
    return entries;
}

bool isDirectory(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return false;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<FileIdentity, SysError> identifyDirectory(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    // Like stat: anything that exists answers; listing it tells the rest.
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastWin32Error();
    // The volume and the file index serve as device and inode. A directory
    // opens only with backup semantics; one that will not open still
    // exists, only without an identity to compare.
    const HANDLE handle =
        CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileIdentity{};
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (!known) return FileIdentity{};
    return FileIdentity{information.dwVolumeSerialNumber,
                        std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow,
                        true};
}

}  // namespace platform
