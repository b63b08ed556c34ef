// The name list: candidate names, one per line, whose hashes give archive
// entries their readable names back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "platform/platform.h"

namespace vrkunpack {

using vrk::NameHash;

// One listed name: its hash and where its bytes lie in NameTable::text.
struct ListedName {
    NameHash hash = 0;
    std::uint32_t length = 0;
    std::size_t offset = 0;
};

// Hash to the first listed name with that hash. Names stay in the list's
// own bytes, back to back, and are converted to UTF-16 only when looked
// up: a list of a million lines then loads in a few hundredths of a second
// instead of the seconds an ordered map of strings takes to fill.
struct NameTable {
    std::string text;
    std::vector<ListedName> names;  // sorted by hash, one per hash
};

// Which hashes a table is to hold names for. Most lines of a large list name
// nothing in a given archive; leaving them out spares the memory, and with
// it most of the time, of a table of every line.
struct WantedHashes {
    std::vector<NameHash> sorted;       // sorted, without duplicates
    std::vector<std::uint64_t> filter;  // bit (hash mod 2^19) set for each wanted hash
};

WantedHashes wantedHashes(std::vector<NameHash> hashes);

// Fills table from the list beside the program with the names of the wanted
// hashes; a missing or unreadable list leaves it empty.
void loadNameList(NameTable& table, std::u16string_view programPath, const WantedHashes& wanted);

// Enters every line of an opened list, in pieces of at most 255 bytes, each
// cut at a NUL and trimmed of trailing control bytes; the first name for a
// hash wins, also over names entered before.
void readNameList(NameTable& table, platform::TextFile& list);
// The same for the lines whose hash is wanted.
void readNameList(NameTable& table, platform::TextFile& list, const WantedHashes& wanted);

// One line's bytes to UTF-16, in the list's code page.
std::u16string widenOem(std::string_view text);

// The name listed for hash, if any.
std::optional<std::u16string> findName(const NameTable& table, NameHash hash);

// The listed name for hash, or its hex name.
std::u16string lookupName(const NameTable& table, NameHash hash);

// Every listed name by hash: for checks and tests, not for the unpacker's
// own path.
std::map<NameHash, std::u16string> listedNames(const NameTable& table);

}  // namespace vrkunpack
