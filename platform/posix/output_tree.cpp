// Output trees on POSIX: every directory is opened from its parent's
// descriptor with O_NOFOLLOW, and files are created with O_EXCL beside it,
// so a link planted anywhere below the root is never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_steps.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

#ifdef O_PATH
// Enough to create entries beneath, and needs no read permission.
constexpr int kDirectoryAccess = O_PATH;
#else
constexpr int kDirectoryAccess = O_RDONLY;
#endif

int fd(const Directory& directory) { return static_cast<int>(directory.native); }

Result<std::string, SysError> componentName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string_view::npos)
        return SysError{kUnusableName};
    auto native = nativePath(name);
    if (!native) return SysError{kEmbeddedNul};
    return std::move(*native);
}

// Why an entry could not be opened as a directory: a link is named as one.
SysError notADirectory(int parent, const std::string& name, int error) {
    struct stat status;
    if (error == ENOTDIR && ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode))
        return SysError{kIsLink};
    return SysError{error};
}

// Creates a new file where nothing is, as a step that records it when it
// is the thread's file in progress; -1 with errno set on failure.
int createIn(const Directory& directory, const char* name) {
    const FileStep step;
    int handle;
    do {
        handle = ::openat(fd(directory), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
    } while (handle < 0 && errno == EINTR);
    if (handle >= 0) noteFileCreated(fd(directory), name, File{handle});
    return handle;
}

}  // namespace

Result<Directory, SysError> openDirectory(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    const int handle = ::open(native->c_str(), kDirectoryAccess | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return SysError{errno};
    return Directory{handle, std::u16string(path)};
}

Result<Directory, SysError> openChildDirectory(const Directory& parent, std::u16string_view name,
                                               bool create, bool& created) {
    auto native = componentName(name);
    if (!native) return native.error();
    const std::string& child = native.value();
    created = create && ::mkdirat(fd(parent), child.c_str(), 0777) == 0;
    if (create && !created && errno != EEXIST) return SysError{errno};
    const int handle =
        ::openat(fd(parent), child.c_str(), kDirectoryAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return notADirectory(fd(parent), child, errno);
    std::u16string path = parent.path;
    path.append(u"/").append(name);
    return Directory{handle, std::move(path)};
}

Result<File, SysError> replaceFile(const Directory& directory, std::u16string_view name) {
    auto native = componentName(name);
    if (!native) return native.error();
    const char* file = native.value().c_str();
    // A fresh tree has nothing in the way: one call. Otherwise what is there
    // goes first, so that a link or another name of some file is never
    // written through; a second collision means another process is at work.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int handle = createIn(directory, file);
        if (handle >= 0) return File{handle};
        if (errno != EEXIST) return SysError{errno};
        if (::unlinkat(fd(directory), file, 0) != 0 && errno != ENOENT) return SysError{errno};
    }
    return SysError{EEXIST};
}

Result<File, SysError> createFileIn(const Directory& directory, std::u16string_view name) {
    auto native = componentName(name);
    if (!native) return native.error();
    const char* file = native.value().c_str();
    const int handle = createIn(directory, file);
    if (handle >= 0) return File{handle};
    const int error = errno;
    struct stat status;
    if (error == EEXIST && ::fstatat(fd(directory), file, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode))
        return SysError{EISDIR};
    return SysError{error};
}

Result<Ok, SysError> removeFileIn(const Directory& directory, std::u16string_view name) {
    auto native = componentName(name);
    if (!native) return native.error();
    if (::unlinkat(fd(directory), native.value().c_str(), 0) != 0) return SysError{errno};
    return Ok{};
}

Result<File, SysError> openExistingFileIn(const Directory& directory, std::u16string_view name) {
    auto native = componentName(name);
    if (!native) return native.error();
    const char* file = native.value().c_str();
    // Looked at first, so that a device is never opened (an open may act on
    // it); O_NONBLOCK and the second look keep a FIFO put there in between
    // from holding the open, and from being read.
    struct stat status;
    if (::fstatat(fd(directory), file, &status, AT_SYMLINK_NOFOLLOW) != 0) return SysError{errno};
    if (S_ISDIR(status.st_mode)) return SysError{kIsDirectory};
    if (!S_ISREG(status.st_mode)) return SysError{kNotRegularFile};
    int handle;
    do {
        handle = ::openat(fd(directory), file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return SysError{errno == ELOOP ? kNotRegularFile : errno};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        return SysError{kNotRegularFile};
    }
    return File{handle};
}

Result<Ok, SysError> removeEmptyDirectoryIn(const Directory& directory, std::u16string_view name) {
    auto native = componentName(name);
    if (!native) return native.error();
    if (::unlinkat(fd(directory), native.value().c_str(), AT_REMOVEDIR) != 0) return SysError{errno};
    return Ok{};
}

Result<Directory, SysError> duplicateDirectory(const Directory& directory) {
    const int handle = ::fcntl(fd(directory), F_DUPFD_CLOEXEC, 0);
    if (handle < 0) return SysError{errno};
    return Directory{handle, directory.path};
}

void closeDirectory(Directory& directory) {
    if (directory.native >= 0) ::close(fd(directory));
    directory.native = -1;
}

std::u16string outputPathKey(std::u16string_view relativePath) {
    std::u16string key(relativePath);
    for (char16_t& unit : key)
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    return key;
}

}  // namespace platform
