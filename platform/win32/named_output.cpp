// Files written by name on Windows: a disk file is replaced whole through a
// temporary beside it (a symbolic link's target, when it is one); a device
// or pipe (NUL, CON, \\.\pipe\...) is written in place, never replaced.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "platform/win32/sys_error.h"
#include "platform/win32/wide_path.h"

namespace platform {

namespace {

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// An open handle as the stream that File holds.
Result<File, SysError> streamOf(HANDLE handle) {
    // Cleared first, so that a call failing without setting errno is reported as EIO and not as
    // some earlier error.
    errno = 0;
    // From here the descriptor owns the handle, and after _fdopen the stream owns both, so a
    // failure closes just the outermost owner. The error is read before that close, which may set
    // errno itself.
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
    if (descriptor == -1) {
        const SysError error = lastCrtError();
        CloseHandle(handle);
        return error;
    }
    std::FILE* opened = _fdopen(descriptor, "wb");
    if (!opened) {
        const SysError error = lastCrtError();
        _close(descriptor);
        return error;
    }
    return File{reinterpret_cast<std::intptr_t>(opened)};
}

// The path a link leads to, as the system resolves it.
std::u16string finalPathOf(HANDLE handle, std::u16string_view fallback) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // On success the length leaves out the final NUL and is below the buffer size; when the
        // buffer is too small it is the size needed, NUL included. A path of 300 units returns 301
        // against 260, the buffer grows to 302, and the next call returns 300.
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                                       static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0) return std::u16string(fallback);
        if (length < buffer.size()) return fromWide(std::wstring_view(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

std::u16string_view directoryPartOf(std::u16string_view path) {
    // The separator stays with the directory, so that a root remains a root and the name begins at
    // this part's size: out/a.txt gives out/, and a bare a.txt gives an empty view.
    const std::size_t separator = path.find_last_of(kComponentSeparators);
    return separator == std::u16string_view::npos ? std::u16string_view()
                                                  : path.substr(0, separator + 1);
}

TemporaryFailure refused(SysError error) { return {TemporaryFailure::Step::Open, error}; }

}  // namespace

Result<NamedOutput, TemporaryFailure> createNamedOutput(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return refused(SysError{kEmbeddedNul});
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    // Refused here because the open below fails for a directory too, and a path with known
    // attributes goes on after a failed open; the directory would then be taken for a file to
    // replace.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refused(SysError{kCrtErrorFlag | EISDIR});

    std::u16string target(path);
    // OPEN_EXISTING neither creates nor truncates, so for a disk file this open only finds out
    // what the path leads to.
    const HANDLE handle = CreateFileW(wide->c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            auto file = streamOf(handle);
            if (!file) return refused(file.error());
            return NamedOutput{std::move(target), {}, file.value()};
        }
        if (type != FILE_TYPE_DISK) {
            CloseHandle(handle);
            return refused(SysError{kNotWritable});
        }
        // The attributes are the link's own, while the handle was opened through the link, so the
        // handle gives the path the temporary must stand beside.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            target = finalPathOf(handle, path);
        // Closed before the temporary can replace the file: this handle does not share deletion,
        // and a rename over the file would fail while it is open.
        CloseHandle(handle);
    } else if (const DWORD error = GetLastError();
               !isMissing(error) && attributes == INVALID_FILE_ATTRIBUTES) {
        return refused(SysError{static_cast<int>(error)});
    }
    // A file that exists but will not open for writing (read-only, in use)
    // is still replaced by rename, or the rename says why not.
    auto temporary = createTemporaryBeside(target);
    if (!temporary) return TemporaryFailure{TemporaryFailure::Step::Create, temporary.error()};
    // Copied before the move on the next line takes the temporary's contents.
    const File file = temporary.value().file;
    return NamedOutput{std::move(target), std::move(temporary.value()), file};
}

Result<PathTarget, SysError> pathTarget(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    PathTarget target;
    // No access rights are asked for, so a file that another program holds open without sharing
    // can still be identified; FILE_FLAG_BACKUP_SEMANTICS lets directories open as well.
    const HANDLE handle =
        CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        target.writtenInPlace = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
        BY_HANDLE_FILE_INFORMATION information;
        // The high half is widened before the shift, which would overflow 32 bits: high 1 and low
        // 2 give 0x100000002.
        if (!target.writtenInPlace && GetFileInformationByHandle(handle, &information))
            target.file = FileIdentity{information.dwVolumeSerialNumber,
                                       std::uint64_t{information.nFileIndexHigh} << 32 |
                                           information.nFileIndexLow,
                                       true};
        CloseHandle(handle);
        // A device has no identity; its name stands for it.
        if (!target.file.known) target.name = path;
        return target;
    }
    // Nothing stands there yet, so the directory's identity and the name identify the target, and
    // two spellings of one directory still match.
    if (!isMissing(GetLastError())) return lastWin32Error();
    const std::u16string_view directory = directoryPartOf(path);
    auto identity = identifyDirectory(directory.empty() ? u"." : directory);
    if (!identity) return identity.error();
    target.directory = identity.value();
    target.name = path.substr(directory.size());
    // Names differ only in letter case on Windows' file systems.
    for (char16_t& unit : target.name)
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
    return target;
}

Result<std::u16string, SysError> linkTargetPath(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    // A missing path or one that is no reparse point comes back as given, so a caller may pass
    // names of files still to be created.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::u16string(path);
    const HANDLE handle =
        CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::u16string(path);  // a link to nothing
    std::u16string target = finalPathOf(handle, path);
    CloseHandle(handle);
    return target;
}

}  // namespace platform
