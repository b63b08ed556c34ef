// Files written by name on POSIX: a link is followed to the file it leads
// to, which is then replaced whole; FIFOs and character devices are written
// in place, never replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/name_codec.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

constexpr int kMostLinksFollowed = 40;  // as the kernel's own limit on a chain

std::string directoryPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path the last component's links lead to, one link after the other
// (the target need not exist); links among the directories above are left
// to the system.
Result<std::string, SysError> followLinks(std::string path) {
    for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) return path;
            return SysError{errno};
        }
        if (!S_ISLNK(status.st_mode)) return path;
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0) return SysError{errno};
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);  // the link changed since it was measured
        }
        path = target.starts_with('/') ? target : directoryPart(path) + target;
    }
    return SysError{ELOOP};
}

Result<File, SysError> openInPlace(const std::string& path) {
    int handle;
    do {
        // Blocking: a FIFO is written once its reader has opened it.
        handle = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return SysError{errno};
    return File{handle};
}

bool writtenInPlace(const struct stat& status) {
    return S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode);
}

TemporaryFailure refused(SysError error) { return {TemporaryFailure::Step::Open, error}; }

}  // namespace

Result<NamedOutput, TemporaryFailure> createNamedOutput(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return refused(SysError{kEmbeddedNul});
    struct stat status;
    const bool exists = ::stat(native->c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return refused(SysError{errno});
    if (exists && writtenInPlace(status)) {
        // Opened by the path given: /dev/stdout leads to a pipe that has no
        // path of its own.
        auto file = openInPlace(*native);
        if (!file) return refused(file.error());
        return NamedOutput{std::u16string(path), {}, file.value()};
    }
    if (exists && S_ISDIR(status.st_mode)) return refused(SysError{EISDIR});
    if (exists && !S_ISREG(status.st_mode)) return refused(SysError{kNotWritable});

    auto resolved = followLinks(*native);
    if (!resolved) return refused(resolved.error());
    std::u16string target = decodeName(resolved.value());
    auto temporary = createTemporaryBeside(target);
    if (!temporary) return TemporaryFailure{TemporaryFailure::Step::Create, temporary.error()};
    // The file that replaces an existing one keeps its permissions: a list
    // or archive kept private stays private.
    if (exists) (void)::fchmod(static_cast<int>(temporary.value().file.native), status.st_mode & 07777);
    const File file = temporary.value().file;
    return NamedOutput{std::move(target), std::move(temporary.value()), file};
}

Result<PathTarget, SysError> pathTarget(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    PathTarget target;
    struct stat status;
    if (::stat(native->c_str(), &status) == 0) {
        target.file = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                   static_cast<std::uint64_t>(status.st_ino), true};
        target.writtenInPlace = writtenInPlace(status);
        return target;
    }
    if (errno != ENOENT) return SysError{errno};
    auto resolved = followLinks(*native);
    if (!resolved) return resolved.error();
    const std::string directory = directoryPart(resolved.value());
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0) return SysError{errno};
    target.directory = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                    static_cast<std::uint64_t>(status.st_ino), true};
    target.name = decodeName(std::string_view(resolved.value()).substr(directory.size()));
    return target;
}

Result<std::u16string, SysError> linkTargetPath(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    auto resolved = followLinks(*native);
    if (!resolved) return resolved.error();
    if (resolved.value() == *native) return std::u16string(path);
    return decodeName(resolved.value());
}

}  // namespace platform
