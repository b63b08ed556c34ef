// The wide entry point: Windows hands over the arguments as UTF-16.
#include <string>
#include <vector>

#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    std::vector<std::u16string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view arg(argv[i]);
        args.emplace_back(arg.begin(), arg.end());
    }
    platform::installInterruptCleanup();
    platform::installOutOfMemoryHandler(args.empty() ? u"" : args.front());
    return programMain(args);
}
