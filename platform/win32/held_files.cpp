// Files held for the run on Windows: a few fixed slots, each path kept in
// the wide form DeleteFileW takes, so that removing them allocates nothing.
#include "platform/win32/held_files.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "platform/win32/wide_path.h"

namespace platform {

namespace {

constexpr std::size_t kHeldPathUnits = 32768;

// Free, then Filling while its holder writes the path, then Held until it
// is released or a handler claims it (Removing: the program is ending).
enum HeldState : int { Free, Filling, Held, Removing };

struct HeldSlot {
    std::atomic<int> state{Free};
    wchar_t path[kHeldPathUnits] = {};
};

std::array<HeldSlot, kMostHeldFiles> heldSlots;

}  // namespace

HeldFile holdFile(std::u16string_view path) {
    const auto wide = widePath(path);
    if (!wide || wide->size() >= kHeldPathUnits) return {};
    for (std::size_t index = 0; index < heldSlots.size(); ++index) {
        HeldSlot& slot = heldSlots[index];
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slot.path, wide->c_str(), (wide->size() + 1) * sizeof(wchar_t));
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
    for (;;) Sleep(INFINITE);  // a handler took it: the program is ending
}

void removeHeldFiles() {
    for (HeldSlot& slot : heldSlots) {
        int expected = Held;
        if (slot.state.compare_exchange_strong(expected, Removing)) DeleteFileW(slot.path);
    }
}

}  // namespace platform
