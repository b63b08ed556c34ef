// The name list: candidate names, one per line, whose hashes give archive
// entries their readable names back.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "format/vrk_format.h"
#include "platform/platform.h"

namespace vrkunpack {

using vrk::NameHash;

// Hash to the first listed name with that hash.
using NameTable = std::map<NameHash, std::u16string>;

// Fills table from the list beside the program; a missing or unreadable list
// leaves it empty.
void loadNameList(NameTable& table, std::u16string_view programPath);

// Enters every line of an opened list, in pieces of at most 255 bytes, each
// cut at a NUL and trimmed of trailing control bytes; the first name for a
// hash wins.
void readNameList(NameTable& table, platform::TextFile& list);

// One line's bytes to UTF-16, in the list's code page.
std::u16string widenOem(std::string_view text);

// The listed name for hash, or its hex name.
std::u16string lookupName(const NameTable& table, NameHash hash);

}  // namespace vrkunpack
