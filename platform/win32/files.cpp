// Byte-stream files through the C runtime's FILE streams (binary mode),
// with 64-bit positions. File.native holds the FILE*.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/buffered_copy.h"
#include "platform/file_steps.h"
#include "platform/platform.h"
#include "platform/win32/sys_error.h"
#include "platform/win32/wide_path.h"

namespace platform {

namespace {

std::FILE* stream(File file) { return reinterpret_cast<std::FILE*>(file.native); }
File wrap(std::FILE* stream) { return File{reinterpret_cast<std::intptr_t>(stream)}; }

HANDLE handleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// Reserved names (NUL, CON, COM1, ...) open devices in every directory;
// an output written to one would vanish, so only disk files count.
Result<File, SysError> keepDiskFile(std::FILE* opened) {
    if (GetFileType(handleOf(opened)) == FILE_TYPE_DISK) return wrap(opened);
    std::fclose(opened);
    return SysError{kNotRegularFile};
}

Result<File, SysError> openStream(std::u16string_view path, const wchar_t* mode) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    errno = 0;
    std::FILE* opened = _wfopen(wide->c_str(), mode);
    if (!opened) return lastCrtError();
    return wrap(opened);
}

// A read or write at an offset: the stream's own position and buffer are
// not involved, so threads may use one file at once.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

constexpr std::size_t kMostPerCall = 1u << 30;

}  // namespace

Result<File, SysError> openForRead(std::u16string_view path) { return openStream(path, L"rb"); }

Result<File, SysError> openRegularForRead(std::u16string_view path) {
    auto file = openForRead(path);
    if (!file) return file;
    if (auto size = regularFileSize(file.value()); !size) {
        std::fclose(stream(file.value()));
        return size.error();
    }
    return file;
}

Result<File, SysError> createForWrite(std::u16string_view path) {
    if (notCreatableAsNamed(path)) return SysError{ERROR_INVALID_NAME};
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    // Creating the thread's file in progress is a step, and records it.
    const FileStep step;
    errno = 0;
    std::FILE* opened = _wfopen(wide->c_str(), L"wb");
    if (!opened) return lastCrtError();
    auto file = keepDiskFile(opened);
    if (file) noteFileCreated(wide->c_str(), file.value());
    return file;
}

Result<File, SysError> createNew(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    if (notCreatableAsNamed(path)) return SysError{ERROR_INVALID_NAME};
    // Creating the thread's file in progress is a step, and records it.
    const FileStep step;
    // fopen has no exclusive mode in this C runtime: create the handle, then
    // wrap it in a stream.
    const HANDLE handle = CreateFileW(wide->c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastWin32Error();
    errno = 0;
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
    if (descriptor == -1) {
        const SysError error = lastCrtError();
        CloseHandle(handle);
        DeleteFileW(wide->c_str());
        return error;
    }
    std::FILE* opened = _fdopen(descriptor, "wb");
    if (!opened) {
        const SysError error = lastCrtError();
        _close(descriptor);
        DeleteFileW(wide->c_str());
        return error;
    }
    auto file = keepDiskFile(opened);
    if (file) noteFileCreated(wide->c_str(), file.value());
    return file;
}

Result<std::uint64_t, SysError> regularFileSize(File file) {
    const HANDLE handle = handleOf(stream(file));
    if (GetFileType(handle) != FILE_TYPE_DISK) return SysError{kNotRegularFile};
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return lastWin32Error();
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return SysError{kNotRegularFile};
    return std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
}

Result<std::size_t, SysError> readAt(File file, std::uint64_t offset,
                                     std::span<std::byte> buffer) {
    const HANDLE handle = handleOf(stream(file));
    std::size_t done = 0;
    while (done < buffer.size()) {
        OVERLAPPED where = at(offset + done);
        DWORD got = 0;
        const DWORD chunk = static_cast<DWORD>(std::min(buffer.size() - done, kMostPerCall));
        if (!ReadFile(handle, buffer.data() + done, chunk, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return lastWin32Error();
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

Result<std::size_t, SysError> readAtLeast(File file, std::uint64_t offset,
                                          std::span<std::byte> buffer, std::size_t) {
    // readAt goes on to the end of the buffer or of the file anyway.
    return readAt(file, offset, buffer);
}

Result<Ok, SysError> writeAll(File file, std::span<const std::byte> bytes) {
    const FileStep step(file);
    std::FILE* to = stream(file);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), to) != bytes.size()) return lastCrtError();
    return Ok{};
}

Result<std::uint64_t, CopyFailure> copyRange(File from, std::uint64_t offset, std::uint64_t length,
                                             File to, std::span<std::byte> scratch) {
    return copyThroughBuffer(from, offset, length, to, scratch);
}

Result<Ok, SysError> closeFile(File& file) {
    // A step: once the program is ending, the ending thread closes the
    // file in progress, and only it.
    const FileStep step(file);
    noteFileClosed(file);
    std::FILE* closing = stream(file);
    file.native = -1;
    errno = 0;
    // fclose writes what is still buffered; a failure there is a failed
    // write. The stream is released either way.
    if (std::fclose(closing) != 0) return lastCrtError();
    return Ok{};
}

File standardOutputFile() {
    _setmode(_fileno(stdout), _O_BINARY);  // entry data go out as they are
    return wrap(stdout);
}

Result<Ok, SysError> flushStandardOutputFile() {
    errno = 0;
    if (std::fflush(stdout) != 0) return lastCrtError();
    return Ok{};
}

Result<Ok, SysError> removeFile(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    if (!DeleteFileW(wide->c_str())) return lastWin32Error();
    return Ok{};
}

Result<bool, SysError> pathExists(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    // The attributes of a link or junction are its own: it is not followed.
    if (GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const SysError error = lastWin32Error();
    if (isNotFound(error)) return false;
    return error;
}

Result<Ok, SysError> renameReplacing(std::u16string_view from, std::u16string_view to) {
    const auto wideFrom = widePath(from);
    const auto wideTo = widePath(to);
    if (!wideFrom || !wideTo) return SysError{kEmbeddedNul};
    if (!MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_REPLACE_EXISTING))
        return lastWin32Error();
    return Ok{};
}

}  // namespace platform
