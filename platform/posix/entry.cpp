// Hands the program its arguments as UTF-16, as a wide entry point would,
// with the cleanup on interruption in place.
#include <string>
#include <vector>

#include "platform/name_codec.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(platform::decodeName(argv[i]));
    platform::installInterruptCleanup();
    platform::installOutOfMemoryHandler(args.empty() ? u"" : args.front());
    return programMain(args);
}
