// Files held for the run on POSIX: a few fixed slots that the signal
// handler reads with lock-free atomics only, as it does the files in
// progress.
#include "platform/posix/held_files.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace platform {

namespace {

constexpr std::size_t kHeldNameBytes = 4096;

// Free, then Filling while its holder writes the name, then Held until it
// is released or the handler claims it (Removing, which nothing leaves:
// the program is dying).
enum HeldState : int { Free, Filling, Held, Removing };

struct HeldSlot {
    std::atomic<int> state{Free};
    char name[kHeldNameBytes + 1] = {};
};

std::array<HeldSlot, kMostHeldFiles> heldSlots;

}  // namespace

HeldFile holdFile(std::u16string_view path) {
    const auto native = nativePath(path);
    if (!native || native->size() > kHeldNameBytes) return {};  // the system could not open it either
    for (std::size_t index = 0; index < heldSlots.size(); ++index) {
        HeldSlot& slot = heldSlots[index];
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slot.name, native->c_str(), native->size() + 1);
        slot.state.store(Held);
        return HeldFile{static_cast<int>(index)};
    }
    return {};
}

void releaseFile(HeldFile& held) {
    if (held.slot < 0) return;
    HeldSlot& slot = heldSlots[static_cast<std::size_t>(held.slot)];
    held.slot = -1;
    int expected = Held;
    if (slot.state.compare_exchange_strong(expected, Free)) return;
    for (;;) ::pause();  // the handler took it: the program is dying
}

void removeHeldFiles() {
    for (HeldSlot& slot : heldSlots) {
        int expected = Held;
        if (slot.state.compare_exchange_strong(expected, Removing)) ::unlink(slot.name);
    }
}

}  // namespace platform
