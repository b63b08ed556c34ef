// The hashes an archive's entry table holds, arranged for the questions
// the name search asks: is this a directory hash, a file name hash, the
// pair of one entry?
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/vrk_format.h"
#include "names/bit_filter.h"
#include "names/flat_set.h"

namespace names {

using vrk::NameHash;

struct EntryHashes {
    NameHash dirHash = 0;
    NameHash nameHash = 0;
};

struct ArchiveIndex {
    std::vector<NameHash> dirHashes;   // sorted, distinct
    std::vector<NameHash> nameHashes;  // sorted, distinct
    FlatSet dirSet;
    FlatSet nameSet;
    // Most hashes asked about are not the archive's; these answer most of
    // those questions from the cache, where the sets of many hashes are not.
    BitFilter dirFilter;
    BitFilter nameFilter;
    FlatSet pairSet;  // dirHash << 32 | nameHash
};

ArchiveIndex indexArchive(std::span<const EntryHashes> entries);

inline std::uint64_t pairKey(NameHash dirHash, NameHash nameHash) {
    return std::uint64_t{dirHash} << 32 | nameHash;
}

inline bool isDirHash(const ArchiveIndex& index, NameHash hash) {
    return mayHold(index.dirFilter, hash) && contains(index.dirSet, hash);
}
inline bool isNameHash(const ArchiveIndex& index, NameHash hash) {
    return mayHold(index.nameFilter, hash) && contains(index.nameSet, hash);
}
inline bool isPair(const ArchiveIndex& index, NameHash dirHash, NameHash nameHash) {
    return contains(index.pairSet, pairKey(dirHash, nameHash));
}

}  // namespace names
