// The name list: read with the C runtime's own text mode and fgets, and
// converted from the OEM code page.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "platform/text_mode.h"
#include "platform/win32/sys_error.h"
#include "platform/win32/wide_path.h"

namespace platform {

// Either an open text-mode stream or bytes already translated in memory.
struct TextFileState {
    std::FILE* stream = nullptr;
    std::string text;
    std::size_t position = 0;

    TextFileState() = default;
    TextFileState(const TextFileState&) = delete;
    TextFileState& operator=(const TextFileState&) = delete;
    ~TextFileState() {
        if (stream) std::fclose(stream);
    }
};

Result<TextFile, SysError> openText(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide) return SysError{kEmbeddedNul};
    errno = 0;
    std::FILE* stream = _wfopen(wide->c_str(), L"r");
    if (!stream) return lastCrtError();
    // CON or a pipe could block or never end: lists are disk files.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) != FILE_TYPE_DISK) {
        std::fclose(stream);
        return SysError{kNotRegularFile};
    }
    TextFile file;
    file.state = std::make_unique<TextFileState>();
    file.state->stream = stream;
    return file;
}

TextFile textFromBytes(std::string bytes) {
    TextFile file;
    file.state = std::make_unique<TextFileState>();
    file.state->text = translateTextMode(std::move(bytes));
    return file;
}

bool readLine(TextFile& file, LineBuffer& buffer) {
    TextFileState* state = file.state.get();
    if (!state) return false;
    if (state->stream)
        return std::fgets(buffer.data(), static_cast<int>(buffer.size()), state->stream) != nullptr;
    return nextTextLine(state->text, state->position, buffer);
}

bool narrowNameListText(std::u16string_view text, std::string& bytes) {
    if (text.empty()) return true;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    BOOL lossy = FALSE;
    // No best-fit: a character the code page lacks must not turn into
    // another one, which would be another name.
    const int size = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                         nullptr, &lossy);
    if (size <= 0 || lossy) return false;
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data() + start, size,
                        nullptr, nullptr);
    return true;
}

SysError textReadError(const TextFile& file) {
    const TextFileState* state = file.state.get();
    if (!state || !state->stream || !std::ferror(state->stream)) return SysError{};
    return SysError{kCrtErrorFlag | EIO};
}

TextFile::TextFile() = default;
TextFile::TextFile(TextFile&&) noexcept = default;
TextFile& TextFile::operator=(TextFile&&) noexcept = default;
TextFile::~TextFile() = default;

std::u16string nameListPath(std::u16string_view programPath) {
    // Only the backslash separates here. A backslash at the very start
    // leaves no directory part, like no backslash at all.
    const std::size_t last = programPath.rfind(u'\\');
    if (last == std::u16string_view::npos || last == 0) return u"names.txt";
    return std::u16string(programPath.substr(0, last + 1)) + u"names.txt";
}

void widenNameListText(std::string_view bytes, std::u16string& text) {
    text.clear();
    if (bytes.empty()) return;
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), length, nullptr, 0);
    if (units <= 0) return;
    text.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()),
                        units);
}

}  // namespace platform
