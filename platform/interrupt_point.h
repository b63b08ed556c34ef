// Where a long write may stop for an interruption: on Windows the console
// control handler runs on a thread of its own and cannot remove a file the
// program still holds open, so the program removes it here and exits. On
// POSIX the signal handler does all, and this does nothing.
#pragma once

namespace platform {

void interruptPoint();

}  // namespace platform
