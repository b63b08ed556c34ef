// Output trees on Windows, which has no handle-relative creation: each
// directory is checked to be a real directory (no junction, symbolic link
// or other reparse point) as it is entered, and whatever stands where a file
// is to be created is removed first, so that nothing is written through a
// link or into an existing file.
#include <windows.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/win32/sys_error.h"
#include "platform/win32/wide_path.h"

namespace platform {

namespace {

// Separators and stream colons would make Windows resolve the name through
// other directories or into another file.
bool usableName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\:") == std::u16string_view::npos;
}

std::u16string childPath(const Directory& parent, std::u16string_view name) {
    std::u16string path = parent.path;
    path.append(u"/").append(name);
    return path;
}

// A name in a directory, and the attributes of what stands there now
// (INVALID_FILE_ATTRIBUTES where nothing does).
struct ChildEntry {
    std::u16string path;
    std::wstring wide;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
};

Result<ChildEntry, SysError> lookUpChild(const Directory& directory, std::u16string_view name) {
    if (!usableName(name)) return SysError{kUnusableName};
    std::u16string path = childPath(directory, name);
    auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    return ChildEntry{std::move(path), std::move(*wide), attributes};
}

}  // namespace

Result<Directory, SysError> openDirectory(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastWin32Error();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return SysError{ERROR_DIRECTORY};
    return Directory{-1, std::u16string(path)};
}

Result<Directory, SysError> openChildDirectory(const Directory& parent, std::u16string_view name,
                                               bool create, bool& created) {
    if (!usableName(name)) return SysError{kUnusableName};
    std::u16string path = childPath(parent, name);
    created = false;
    if (create) {
        auto made = createDirectory(path);
        if (!made) return made.error();
        created = made.value() == DirectoryCreated::Created;
    }
    const auto wide = widePath(path);
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastWin32Error();
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return SysError{kIsLink};
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return SysError{ERROR_DIRECTORY};
    return Directory{-1, std::move(path)};
}

Result<File, SysError> replaceFile(const Directory& directory, std::u16string_view name) {
    auto child = lookUpChild(directory, name);
    if (!child) return child.error();
    const ChildEntry& entry = child.value();
    if (entry.attributes != INVALID_FILE_ATTRIBUTES) {
        const bool isDirectory = entry.attributes & FILE_ATTRIBUTE_DIRECTORY;
        if (isDirectory && !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return SysError{kCrtErrorFlag | EISDIR};
        // A directory junction or link goes as a directory, anything else
        // as a file; neither removal touches what a link points to.
        const BOOL removed =
            isDirectory ? RemoveDirectoryW(entry.wide.c_str()) : DeleteFileW(entry.wide.c_str());
        if (!removed) return lastWin32Error();
    }
    return createForWrite(entry.path);
}

Result<File, SysError> createFileIn(const Directory& directory, std::u16string_view name) {
    auto child = lookUpChild(directory, name);
    if (!child) return child.error();
    const ChildEntry& entry = child.value();
    if (entry.attributes != INVALID_FILE_ATTRIBUTES) {
        const bool isDirectory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                 !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        return SysError{isDirectory ? kCrtErrorFlag | EISDIR : ERROR_FILE_EXISTS};
    }
    return createNew(entry.path);  // fails as well for what appeared since
}

Result<Ok, SysError> removeFileIn(const Directory& directory, std::u16string_view name) {
    if (!usableName(name)) return SysError{kUnusableName};
    return removeFile(childPath(directory, name));
}

Result<File, SysError> openExistingFileIn(const Directory& directory, std::u16string_view name) {
    auto child = lookUpChild(directory, name);
    if (!child) return child.error();
    const ChildEntry& entry = child.value();
    if (entry.attributes == INVALID_FILE_ATTRIBUTES) return lastWin32Error();
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return SysError{kNotRegularFile};
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) return SysError{kIsDirectory};
    return openRegularForRead(entry.path);
}

Result<Ok, SysError> removeEmptyDirectoryIn(const Directory& directory, std::u16string_view name) {
    auto child = lookUpChild(directory, name);
    if (!child) return child.error();
    if (!RemoveDirectoryW(child.value().wide.c_str())) return lastWin32Error();
    return Ok{};
}

Result<Directory, SysError> duplicateDirectory(const Directory& directory) { return directory; }

void closeDirectory(Directory& directory) { directory.native = -1; }

std::u16string outputPathKey(std::u16string_view relativePath) {
    // Upper case, as the file systems of Windows compare names. Kernel32's
    // mapping, so that the programs need no DLL beyond it and the C runtime.
    std::u16string key(relativePath.size(), u'\0');
    if (key.empty()) return key;
    const int length = static_cast<int>(key.size());
    const int mapped = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE,
                                    reinterpret_cast<const wchar_t*>(relativePath.data()), length,
                                    reinterpret_cast<wchar_t*>(key.data()), length);
    if (mapped != length) return std::u16string(relativePath);
    return key;
}

}  // namespace platform
