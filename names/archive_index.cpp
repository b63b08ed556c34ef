#include "names/archive_index.h"

#include <algorithm>

namespace names {

namespace {

void sortDistinct(std::vector<NameHash>& hashes) {
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

}  // namespace

ArchiveIndex indexArchive(std::span<const EntryHashes> entries) {
    ArchiveIndex index;
    for (const EntryHashes& entry : entries) {
        index.dirHashes.push_back(entry.dirHash);
        index.nameHashes.push_back(entry.nameHash);
        insert(index.pairSet, pairKey(entry.dirHash, entry.nameHash));
    }
    sortDistinct(index.dirHashes);
    sortDistinct(index.nameHashes);
    for (const NameHash hash : index.dirHashes) insert(index.dirSet, hash);
    for (const NameHash hash : index.nameHashes) insert(index.nameSet, hash);
    return index;
}

}  // namespace names
