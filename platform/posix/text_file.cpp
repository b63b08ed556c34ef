// The name list's text file, read whole and translated as text mode would,
// and its code page: file names and name list share one conversion here.
#include <fcntl.h>
#include <unistd.h>

#include "platform/name_codec.h"
#include "platform/platform.h"
#include "platform/text_mode.h"

namespace platform {

struct TextFileState {
    std::string text;  // already translated
    std::size_t position = 0;
};

Result<TextFile, SysError> openText(std::u16string_view path) {
    auto file = openForRead(path);
    if (!file) return file.error();
    std::string raw;
    Result<Ok, SysError> outcome = Ok{};
    auto size = regularFileSize(file.value());
    if (!size) {
        outcome = size.error();
    } else {
        raw.resize(static_cast<std::size_t>(size.value()));
        auto got = readAt(file.value(), 0, std::as_writable_bytes(std::span(raw)));
        if (got)
            raw.resize(got.value());
        else
            outcome = got.error();
    }
    closeFile(file.value());
    if (!outcome) return outcome.error();
    return textFromBytes(std::move(raw));
}

std::u16string nameListPath(std::u16string_view programPath) {
    const auto slash = programPath.rfind(u'/');
    if (slash == std::u16string_view::npos) return u"names.txt";
    return std::u16string(programPath.substr(0, slash + 1)) + u"names.txt";
}

void widenNameListText(std::string_view bytes, std::u16string& text) {
    decodeNameInto(bytes, text);
}

TextFile::TextFile() = default;
TextFile::TextFile(TextFile&&) noexcept = default;
TextFile& TextFile::operator=(TextFile&&) noexcept = default;
TextFile::~TextFile() = default;

TextFile textFromBytes(std::string bytes) {
    TextFile file;
    file.state = std::make_unique<TextFileState>();
    file.state->text = translateTextMode(std::move(bytes));
    return file;
}

bool readLine(TextFile& file, LineBuffer& buffer) {
    return file.state && nextTextLine(file.state->text, file.state->position, buffer);
}

}  // namespace platform
