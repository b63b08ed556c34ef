// The files held for the run (platform.h's holdFile), removed by the
// console control handler and the out-of-memory handler.
#pragma once

namespace platform {

// Removes every file still held. Held files are closed, so the handler's
// own thread may delete them.
void removeHeldFiles();

}  // namespace platform
