// Whether two ranges of two files hold the same bytes, compared a piece at
// a time, so that memory does not grow with their length.
#pragma once

#include <cstdint>
#include <string>

#include "format/result.h"
#include "platform/platform.h"

namespace edit {

struct DataRange {
    platform::File file;
    std::uint64_t offset = 0;
    std::u16string_view shownAs;  // for messages
};

// Compares length bytes at both ranges. Fails, naming the file, when one
// cannot be read or ends first.
vrk::Result<bool, std::string> sameData(const DataRange& first, const DataRange& second,
                                        std::uint64_t length);

}  // namespace edit
