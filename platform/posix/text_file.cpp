// The name list's text file, read as a stream and translated as text mode
// would, and its code page: file names and name list share one conversion
// here. Only a bounded window of the file is held at a time, whatever its
// size.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/name_codec.h"
#include "platform/platform.h"
#include "platform/text_mode.h"

namespace platform {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

struct TextFileState {
    File file;                    // open while the file has more to give
    std::uint64_t readOffset = 0;
    std::string text;             // translated, consumed up to position
    std::size_t position = 0;
    bool heldCarriageReturn = false;  // a chunk ended in CR: LF may follow in the next
    SysError error;

    TextFileState() = default;
    TextFileState(const TextFileState&) = delete;
    TextFileState& operator=(const TextFileState&) = delete;
    ~TextFileState() {
        if (file.isOpen()) closeFile(file);
    }
};

namespace {

void endOfInput(TextFileState& state) {
    if (state.heldCarriageReturn) state.text += '\r';
    state.heldCarriageReturn = false;
    if (state.file.isOpen()) closeFile(state.file);
}

// Reads and translates chunks until a whole line buffer's worth is waiting
// or the input has ended.
void refill(TextFileState& state) {
    std::string chunk;
    while (state.file.isOpen() && state.text.size() - state.position < kLineBufferBytes) {
        state.text.erase(0, state.position);
        state.position = 0;
        chunk.resize(kChunkBytes);
        auto got = readAt(state.file, state.readOffset, std::as_writable_bytes(std::span(chunk)));
        if (!got) {
            state.error = got.error();
            endOfInput(state);
            return;
        }
        chunk.resize(got.value());
        state.readOffset += got.value();
        if (chunk.empty()) {
            endOfInput(state);
            return;
        }
        const std::size_t endMark = chunk.find('\x1A');
        const bool ended = endMark != std::string::npos;
        if (ended) chunk.resize(endMark);
        if (state.heldCarriageReturn) chunk.insert(chunk.begin(), '\r');
        state.heldCarriageReturn = !ended && !chunk.empty() && chunk.back() == '\r';
        if (state.heldCarriageReturn) chunk.pop_back();
        state.text += translateTextMode(std::move(chunk));
        chunk = std::string();
        if (ended) endOfInput(state);
    }
}

}  // namespace

Result<TextFile, SysError> openText(std::u16string_view path) {
    auto file = openRegularForRead(path);
    if (!file) return file.error();
    TextFile text;
    text.state = std::make_unique<TextFileState>();
    text.state->file = file.value();
    return text;
}

std::u16string nameListPath(std::u16string_view programPath) {
    const auto slash = programPath.rfind(u'/');
    if (slash == std::u16string_view::npos) return u"names.txt";
    return std::u16string(programPath.substr(0, slash + 1)) + u"names.txt";
}

void widenNameListText(std::string_view bytes, std::u16string& text) {
    decodeNameInto(bytes, text);
}

bool narrowNameListText(std::u16string_view text, std::string& bytes) {
    appendEncodedName(text, bytes);
    return true;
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
    if (!file.state) return false;
    refill(*file.state);
    return nextTextLine(file.state->text, file.state->position, buffer);
}

SysError textReadError(const TextFile& file) { return file.state ? file.state->error : SysError{}; }

}  // namespace platform
