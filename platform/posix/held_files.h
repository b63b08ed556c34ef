// The files held for the run (platform.h's holdFile), removed by the
// interruption and out-of-memory handlers with the files in progress.
#pragma once

namespace platform {

// Removes every file still held; calls only what a signal handler may.
void removeHeldFiles();

}  // namespace platform
