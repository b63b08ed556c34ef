// vrkpack's diagnostics: one line on standard error each.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vrkpack {

inline void report(const std::string& message) { platform::writeStderrLine("vrkpack: " + message); }

}  // namespace vrkpack
