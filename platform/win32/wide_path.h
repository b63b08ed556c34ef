// UTF-16 paths as the wide strings Win32 and the C runtime take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path as a NUL-terminated wide string, or nothing when it holds a NUL
// the system would cut at. A path too long for the MAX_PATH-limited calls
// becomes its absolute "\\?\" form, which reaches up to 32767 units.
std::optional<std::wstring> widePath(std::u16string_view path);

std::u16string fromWide(std::wstring_view text);

// Whether Windows would make something else of path than a file or
// directory of exactly that name: a ':' past the drive names a stream of
// another file (on NTFS), a component's trailing '.' or ' ' is dropped (so
// "x." would land on "x"), and reserved names (NUL, CON, COM1, ...) open
// devices in every directory. Creation refuses such paths.
bool notCreatableAsNamed(std::u16string_view path);

}  // namespace platform
