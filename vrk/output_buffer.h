// Standard output gathered into large blocks: a listing of a million
// entries is a few dozen writes, not a million.
#pragma once

#include <string>
#include <string_view>

namespace vrkcli {

inline constexpr std::size_t kOutputBlockBytes = 1 << 20;

struct OutputBuffer {
    std::string pending;
};

void put(OutputBuffer& out, std::string_view text);
// Writes what is pending.
void flushOutput(OutputBuffer& out);

}  // namespace vrkcli
