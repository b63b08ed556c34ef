/*
 * Fills the name table from the list's lines, keyed by hash, and answers lookups from it.
 */
#include "vrkunpack/name_list.h"

#include <cstring>

namespace vrkunpack {

void loadNameList(NameTable& table, std::u16string_view programPath) {
    auto list = platform::openText(platform::nameListPath(programPath));
    if (!list) return;  // the list is optional
    readNameList(table, list.value());
}

void readNameList(NameTable& table, platform::TextFile& list) {
    platform::LineBuffer buffer;
    while (platform::readLine(list, buffer)) {
        // "abc\r\n" shrinks from 5 bytes to 3. The cast keeps bytes from 0x80 up from counting as
        // negative, and so being trimmed, where char is signed.
        std::size_t length = std::strlen(buffer.data());
        while (length > 0 && static_cast<unsigned char>(buffer[length - 1]) < 0x20) --length;
        std::u16string name = widenOem(std::string_view(buffer.data(), length));
        // The hash is taken first because the next line may move name's text away.
        const NameHash hash = vrk::hashName(name);
        table.try_emplace(hash, std::move(name));
    }
}

std::u16string widenOem(std::string_view text) { return platform::widenNameListText(text); }

std::u16string lookupName(const NameTable& table, NameHash hash) {
    if (auto found = table.find(hash); found != table.end()) return found->second;
    return vrk::formatHexName(hash);
}

}  // namespace vrkunpack
