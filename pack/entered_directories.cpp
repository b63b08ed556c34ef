/*
 * Tells directories apart by identity, not by path, to stop a walk at cycles and at too many
 * repeats. An unknown identity equals nothing here: it is never on the path and never counted.
 */
#include "pack/entered_directories.h"

#include <algorithm>

namespace pack {

platform::FileIdentity directoryIdentity(const platform::DirEntry& entry,
                                         const std::u16string& path) {
    if (entry.identity.known) return entry.identity;
    auto asked = platform::identifyDirectory(path);
    return asked ? asked.value() : platform::FileIdentity{};
}

bool isOnWalkPath(const EnteredDirectories& directories, const platform::FileIdentity& identity) {
    return identity.known &&
           std::find(directories.path.begin(), directories.path.end(), identity) !=
               directories.path.end();
}

bool mayEnter(EnteredDirectories& directories, const platform::FileIdentity& identity) {
    // insert reports false only for an identity met before, so first visits cost nothing; the
    // 65536th repeat still passes, the 65537th does not.
    if (!identity.known || directories.entered.insert(identity).second) return true;
    return ++directories.reentries <= kMaxReentries;
}

}  // namespace pack
