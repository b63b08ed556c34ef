#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/buffered_copy.h"
#include "platform/file_steps.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

SysError lastError() { return SysError{errno}; }

int fd(File file) { return static_cast<int>(file.native); }

// A kernel copy into a file in progress is a step that an interruption
// waits for: one call copies so much at most.
constexpr std::uint64_t kMostPerKernelCopy = 64u << 20;

Result<File, SysError> openPath(std::u16string_view path, int flags) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    // Creating the thread's file in progress is a step, and records it.
    const bool creating = flags & O_CREAT;
    std::optional<FileStep> step;
    if (creating) step.emplace();
    // O_NONBLOCK keeps a FIFO put in place of a file from blocking the open;
    // regular files ignore it.
    int handle;
    do {
        handle = ::open(native->c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return lastError();
    if (creating) noteFileCreated(AT_FDCWD, native->c_str(), File{handle});
    return File{handle};
}

}  // namespace

std::string describe(SysError error) {
    switch (error.code) {
        case kNotRegularFile: return "not a regular file";
        case kEmbeddedNul: return "name holds a NUL character";
        case kIsLink: return "is a symbolic link, not followed";
        case kUnusableName: return "not a usable file name";
        case kNotWritable: return "neither a regular file, a FIFO nor a character device";
        case kIsDirectory: return "is a directory";
        default: return std::strerror(error.code);
    }
}

Result<File, SysError> openForRead(std::u16string_view path) { return openPath(path, O_RDONLY); }

Result<File, SysError> openRegularForRead(std::u16string_view path) {
    auto file = openPath(path, O_RDONLY);
    if (!file) return file;
    if (auto size = regularFileSize(file.value()); !size) {
        ::close(fd(file.value()));
        return size.error();
    }
    return file;
}

Result<File, SysError> createForWrite(std::u16string_view path) {
    return openPath(path, O_WRONLY | O_CREAT | O_TRUNC);
}

Result<File, SysError> createNew(std::u16string_view path) {
    return openPath(path, O_WRONLY | O_CREAT | O_EXCL);
}

Result<std::uint64_t, SysError> regularFileSize(File file) {
    struct stat status;
    if (::fstat(fd(file), &status) != 0) return lastError();
    if (!S_ISREG(status.st_mode)) return SysError{kNotRegularFile};
    return static_cast<std::uint64_t>(status.st_size);
}

Result<std::size_t, SysError> readAt(File file, std::uint64_t offset,
                                     std::span<std::byte> buffer) {
    return readAtLeast(file, offset, buffer, buffer.size());
}

Result<std::size_t, SysError> readAtLeast(File file, std::uint64_t offset,
                                          std::span<std::byte> buffer, std::size_t minimum) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(fd(file), buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return lastError();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        if (done >= minimum) break;
    }
    return done;
}

Result<Ok, SysError> writeAll(File file, std::span<const std::byte> bytes) {
    const FileStep step(file);
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd(file), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return lastError();
        if (put == 0) return SysError{EIO};
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return Ok{};
}

Result<std::uint64_t, CopyFailure> copyRange(File from, std::uint64_t offset, std::uint64_t length,
                                             File to, std::span<std::byte> scratch) {
    // For what fits the buffer, one read and one write beat setting up a
    // kernel copy.
    if (length <= scratch.size()) return copyThroughBuffer(from, offset, length, to, scratch);
    std::uint64_t copied = 0;
    while (copied < length) {
        loff_t in = static_cast<loff_t>(offset + copied);
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, kMostPerKernelCopy));
        ssize_t moved;
        {
            const FileStep step(to);
            moved = ::copy_file_range(fd(from), &in, fd(to), nullptr, chunk, 0);
        }
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) {
            // The kernel refuses many pairs of files (another file system, a
            // pipe, a file open for appending: EXDEV, EINVAL, EBADF, ...) and
            // does not say which side failed. Read and write go on with the
            // rest: they either succeed or name the side and the cause.
            auto rest = copyThroughBuffer(from, offset + copied, length - copied, to, scratch);
            if (!rest) return rest.error();
            return copied + rest.value();
        }
        if (moved == 0) break;
        copied += static_cast<std::uint64_t>(moved);
    }
    return copied;
}

Result<Ok, SysError> closeFile(File& file) {
    const int handle = fd(file);
    noteFileClosed(file);
    file.native = -1;
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    if (::close(handle) != 0 && errno != EINTR) return lastError();
    return Ok{};
}

File standardOutputFile() { return File{STDOUT_FILENO}; }

// Writes to the descriptor are not buffered here.
Result<Ok, SysError> flushStandardOutputFile() { return Ok{}; }

Result<Ok, SysError> removeFile(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    if (::unlink(native->c_str()) != 0) return lastError();
    return Ok{};
}

Result<bool, SysError> pathExists(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native) return SysError{kEmbeddedNul};
    struct stat status;
    if (::lstat(native->c_str(), &status) == 0) return true;
    const SysError error = lastError();
    if (isNotFound(error)) return false;
    return error;
}

Result<Ok, SysError> renameReplacing(std::u16string_view from, std::u16string_view to) {
    const auto nativeFrom = nativePath(from);
    const auto nativeTo = nativePath(to);
    if (!nativeFrom || !nativeTo) return SysError{kEmbeddedNul};
    if (::rename(nativeFrom->c_str(), nativeTo->c_str()) != 0) return lastError();
    return Ok{};
}

}  // namespace platform
