// How SysError carries the two kinds of error a Windows program meets.
//
// SysError.code holds
//   - a Win32 error code (GetLastError) as it is: 1 .. 0x1FFFFFFF;
//   - a C runtime errno value e as kCrtErrorFlag | e. Bit 29 is the bit
//     Windows leaves to applications: no system error code has it set;
//   - the negative platform codes of platform.h (kNotRegularFile, ...).
// describe() turns each into the system's text for it.
#pragma once

#include "platform/platform.h"

namespace platform {

inline constexpr int kCrtErrorFlag = 0x20000000;

// GetLastError(), read at once.
SysError lastWin32Error();
// The C runtime's errno, read at once; EIO when a call failed without one.
SysError lastCrtError();

}  // namespace platform
