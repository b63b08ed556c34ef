#include "platform/platform.h"

namespace platform {

Result<HeldFile, SysError> createLock(std::u16string_view path) {
    auto created = createNew(path);
    if (!created) return created.error();
    // Held once it exists, never before: an interruption in between must
    // not remove a lock that another run made.
    HeldFile held = holdFile(path);
    if (auto closed = closeFile(created.value()); !closed) {
        releaseFile(held);
        removeFile(path);
        return closed.error();
    }
    return held;
}

void removeLock(std::u16string_view path, HeldFile& held) {
    removeFile(path);
    releaseFile(held);
}

}  // namespace platform
