#include <cstdio>
#include <random>

#include "platform/file_steps.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr int kTemporaryNameAttempts = 16;

// The rename is a step: once the program is ending, a file in progress is
// removed rather than put in place.
Result<Ok, SysError> renameStep(std::u16string_view from, std::u16string_view to) {
    const FileStep step;
    return renameReplacing(from, to);
}

}  // namespace

Result<TemporaryFile, SysError> createTemporaryBeside(std::u16string_view target) {
    std::random_device entropy;
    SysError lastError;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(entropy()));
        std::u16string path(target);
        path.append(suffix, suffix + std::char_traits<char>::length(suffix));
        // Marked before it exists: its creation then records it, so that no
        // interruption can leave it.
        markFileInProgress(path, File{});
        auto file = createNew(path);
        if (file) {
            markFileInProgress(path, file.value());
            return TemporaryFile{std::move(path), file.value()};
        }
        clearFileInProgress();
        lastError = file.error();
    }
    return lastError;
}

Result<Ok, TemporaryFailure> commitTemporary(TemporaryFile& temporary, std::u16string_view target) {
    Result<Ok, SysError> closed = Ok{};
    if (temporary.file.isOpen()) closed = closeFile(temporary.file);
    markFileInProgress(temporary.path, File{});  // the handle is gone
    Result<Ok, TemporaryFailure> outcome = Ok{};
    if (!closed)
        outcome = TemporaryFailure{TemporaryFailure::Step::Close, closed.error()};
    else if (auto renamed = renameStep(temporary.path, target); !renamed)
        outcome = TemporaryFailure{TemporaryFailure::Step::Rename, renamed.error()};
    if (!outcome) removeFile(temporary.path);
    clearFileInProgress();
    return outcome;
}

void discardTemporary(TemporaryFile& temporary) {
    if (temporary.file.isOpen()) closeFile(temporary.file);
    removeFile(temporary.path);
    clearFileInProgress();
}

}  // namespace platform
