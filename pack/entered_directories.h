// The directories a walk of a tree has entered. Links are followed, so a
// directory may be reached more than once: one on the walk's own path (a
// cycle) is not entered again; one reached again through another link is
// entered again under its new path (a game may alias a directory under two
// names), but only kMaxReentries times in all, as links that multiply a
// tree would make a walk endless.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"

namespace pack {

inline constexpr std::uint64_t kMaxReentries = 65536;

struct IdentityHash {
    std::size_t operator()(const platform::FileIdentity& identity) const {
        return std::hash<std::uint64_t>{}(identity.inode * 0x9E3779B97F4A7C15u ^ identity.device);
    }
};

struct EnteredDirectories {
    std::vector<platform::FileIdentity> path{};  // the directories from the root down
    std::unordered_set<platform::FileIdentity, IdentityHash> entered{};
    std::uint64_t reentries = 0;
};

// The identity of the directory entry names, at path: from the listing
// where the system gives it cheaply, else asked for; unknown where the
// system has none.
platform::FileIdentity directoryIdentity(const platform::DirEntry& entry,
                                         const std::u16string& path);

// Whether the directory is on the walk's path: entering it would go round
// a cycle.
bool isOnWalkPath(const EnteredDirectories& directories, const platform::FileIdentity& identity);

// Counts the directory as entered; false once directories were entered
// again more often than kMaxReentries.
bool mayEnter(EnteredDirectories& directories, const platform::FileIdentity& identity);

}  // namespace pack
