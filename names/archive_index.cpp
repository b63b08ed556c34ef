#include "names/archive_index.h"

namespace names {

ArchiveIndex indexArchive(std::span<const EntryHashes> entries) {
    ArchiveIndex index;
    for (const EntryHashes& entry : entries) {
        index.dirHashes.push_back(entry.dirHash);
        index.nameHashes.push_back(entry.nameHash);
        insert(index.pairSet, pairKey(entry.dirHash, entry.nameHash));
    }
    vrk::sortDistinct(index.dirHashes);
    vrk::sortDistinct(index.nameHashes);
    for (const NameHash hash : index.dirHashes) insert(index.dirSet, hash);
    for (const NameHash hash : index.nameHashes) insert(index.nameSet, hash);
    return index;
}

}  // namespace names
