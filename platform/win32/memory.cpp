#include "platform/platform.h"

namespace platform {

// Windows has no call that backs fresh private memory ahead of its use.
void backMemory(void* data, std::size_t bytes) {
    (void)data;
    (void)bytes;
}

}  // namespace platform
