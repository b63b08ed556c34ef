/*
 * Turns the entries' hash pairs into sorted lists, exact sets and bit filters, so that a lookup
 * can ask a small filter before it searches a set.
 */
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
    // Sized only now that duplicates are gone, since a filter's bits follow its number of distinct
    // keys.
    index.dirFilter = bitFilterFor(index.dirHashes.size());
    index.nameFilter = bitFilterFor(index.nameHashes.size());
    for (const NameHash hash : index.dirHashes) {
        insert(index.dirSet, hash);
        add(index.dirFilter, hash);
    }
    for (const NameHash hash : index.nameHashes) {
        insert(index.nameSet, hash);
        add(index.nameFilter, hash);
    }
    return index;
}

}  // namespace names
