/*
 * Converts UTF-16 paths to the wide strings Windows takes, and tests whether a path would name
 * exactly what it says. widePath copies the units one for one and sends only long paths through
 * extendedForm. notCreatableAsNamed works on the text alone, component by component, with
 * isDeviceName judging the reserved names.
 */
#include "platform/win32/wide_path.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t holds UTF-16 units");

namespace {

// CreateDirectoryW allows 12 units fewer than MAX_PATH (room for an 8.3
// name), the tightest of the calls used.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

// The "\\?\" prefix turns off the system's own path parsing, so relative parts, "." and forward
// slashes must be resolved before it is added.
std::wstring extendedForm(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;  // let the call itself report the problem
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // A buffer that is too small yields the size needed instead of the length, as when the current
    // directory changed between the two calls.
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    if (full.starts_with(L"\\\\?\\")) return full;
    // "\\server\share\x" becomes "\\?\UNC\server\share\x".
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A reserved device name, alone or before an extension: "nul", "Com1.txt".
bool isDeviceName(std::u16string_view component) {
    std::u16string base(component.substr(0, component.find(u'.')));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    for (char16_t& unit : base)
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 0x20);
    for (const auto* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (base == device) return true;
    // Superscript one, two and three count as port digits too.
    if (base.size() != 4 || !(base.starts_with(u"COM") || base.starts_with(u"LPT"))) return false;
    const char16_t number = base[3];
    return (number >= u'0' && number <= u'9') || number == u'\u00B9' || number == u'\u00B2' ||
           number == u'\u00B3';
}

}  // namespace

std::optional<std::wstring> widePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::wstring wide(path.begin(), path.end());
    // 260 - 12 = 248, so a path of 247 units is the longest passed on unchanged.
    if (wide.size() < kShortPathLimit) return wide;
    return extendedForm(wide);
}

std::u16string fromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

bool notCreatableAsNamed(std::u16string_view path) {
    if (path.starts_with(u"\\\\?\\")) path.remove_prefix(4);
    const char16_t drive = path.empty() ? u'\0' : static_cast<char16_t>(path[0] | 0x20);
    if (path.size() >= 2 && path[1] == u':' && drive >= u'a' && drive <= u'z') path.remove_prefix(2);
    if (path.find(u':') != std::u16string_view::npos) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of(u"/\\", start);
        const std::u16string_view component =
            path.substr(start, end == std::u16string_view::npos ? end : end - start);
        const bool dotsOnly = component == u"." || component == u"..";
        // Leading, doubled or trailing separators give empty components, which pass.
        if (!component.empty() && !dotsOnly &&
            (component.back() == u'.' || component.back() == u' ' || isDeviceName(component)))
            return true;
        if (end == std::u16string_view::npos) return false;
        start = end + 1;
    }
}

}  // namespace platform
