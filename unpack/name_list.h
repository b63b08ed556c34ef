// Name lists: candidate names, one per line, whose hashes give archive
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

namespace unpack {

using vrk::NameHash;

// One listed name: its hash, where its bytes lie in NameTable::text, and
// the list it came from.
struct ListedName {
    NameHash hash = 0;
    std::uint32_t length = 0;
    std::size_t offset = 0;
    std::uint32_t source = 0;
};

// Which hashes a table is to hold names for. Most lines of a large list name
// nothing in a given archive; leaving them out spares the memory, and with
// it most of the time, of a table of every line.
struct WantedHashes {
    std::vector<NameHash> sorted;       // sorted, without duplicates
    std::vector<std::uint64_t> filter;  // bit (hash mod 2^19) set for each wanted hash
};

WantedHashes wantedHashes(std::vector<NameHash> hashes);

// Hash to the first listed name with that hash, over every list read into
// it. Names stay in the lists' own bytes, back to back, and are converted to
// UTF-16 only when looked up: a list of a million lines then loads in a few
// hundredths of a second instead of the seconds an ordered map of strings
// takes to fill.
struct NameTable {
    std::string text;
    std::vector<ListedName> names;        // sorted by hash, one per hash
    std::vector<std::u16string> sources;  // each list as messages name it
    std::vector<bool> named;              // by position in WantedHashes::sorted
};

// Enters every line of an opened list, in pieces of at most 255 bytes, each
// cut at a NUL and trimmed of trailing control bytes; the first name for a
// hash wins, also over names entered before.
void readNameList(NameTable& table, platform::TextFile& list, std::u16string shownAs = {});
// The same for the lines whose hash is wanted. Only the first name of each
// hash is kept, so memory stays in proportion to the wanted hashes however
// long the list. All lists read into one table must use the same wanted
// hashes.
void readNameList(NameTable& table, platform::TextFile& list, const WantedHashes& wanted,
                  std::u16string shownAs = {});

// One line's bytes to UTF-16, in the list's code page.
std::u16string widenOem(std::string_view text);

// The name listed for hash, if any.
std::optional<std::u16string> findName(const NameTable& table, NameHash hash);
// How the list that named hash is shown in messages.
std::u16string_view sourceOf(const NameTable& table, NameHash hash);

// The listed name for hash, or its hex name.
std::u16string lookupName(const NameTable& table, NameHash hash);

// Every listed name by hash: for checks and tests, not for the unpacker's
// own path.
std::map<NameHash, std::u16string> listedNames(const NameTable& table);

}  // namespace unpack
