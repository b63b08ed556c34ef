// A name search run on a small archive described by its entries' paths and
// data, for the tests of the search.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "names/name_finder.h"

namespace names_fixture {

using names::Findings;
using names::FoundName;
using names::NameRole;
using vrk::NameHash;

struct Entry {
    std::u16string dir;
    std::u16string file;
    std::string data{};
};

struct Search {
    std::vector<Entry> entries{};
    std::vector<std::string> scans{};
    std::map<NameHash, std::u16string> known{};
    names::FinderOptions options{};
    // More entries of these hashes and no data, after those above.
    std::vector<std::pair<NameHash, NameHash>> moreHashes{};
};

inline void feed(names::NameFinder& finder, const std::string& data) {
    // In pieces of 5 bytes: strings cross the pieces' bounds.
    const auto bytes = std::as_bytes(std::span(data.data(), data.size()));
    for (std::size_t at = 0; at < bytes.size(); at += 5)
        names::feedData(finder, bytes.subspan(at, std::min<std::size_t>(5, bytes.size() - at)));
    names::endSource(finder);
}

inline std::vector<names::EntryHashes> hashesOf(const Search& search) {
    std::vector<names::EntryHashes> hashes;
    for (const Entry& entry : search.entries)
        hashes.push_back({vrk::directoryHash(entry.dir), vrk::fileNameHash(entry.file)});
    for (const auto& [dirHash, nameHash] : search.moreHashes) hashes.push_back({dirHash, nameHash});
    return hashes;
}

// The finder fed as vrk names feeds it: the scans first, then the entries.
inline names::NameFinder fedFinder(const Search& search) {
    names::NameFinder finder = names::startFinding(hashesOf(search), search.known, search.options);
    for (const std::string& scan : search.scans) {
        names::beginScanFile(finder);
        feed(finder, scan);
    }
    for (std::size_t i = 0; i < search.entries.size(); ++i) {
        names::beginEntry(finder, i);
        feed(finder, search.entries[i].data);
    }
    return finder;
}

inline Findings run(const Search& search) { return names::findNames(fedFinder(search)); }

inline NameHash hashOf(NameRole role, std::u16string_view text) {
    return role == NameRole::Directory ? vrk::directoryHash(text) : vrk::fileNameHash(text);
}

// The name written for the hash of text in role, if any.
inline std::optional<FoundName> named(const Findings& findings, NameRole role,
                                      std::u16string_view text) {
    for (const FoundName& name : findings.named)
        if (name.role == role && name.hash == hashOf(role, text)) return name;
    return std::nullopt;
}

inline std::optional<FoundName> heldBack(const Findings& findings, NameRole role,
                                         std::u16string_view text) {
    for (const FoundName& name : findings.heldBack)
        if (name.role == role && name.hash == hashOf(role, text)) return name;
    return std::nullopt;
}

constexpr auto Dir = NameRole::Directory;
constexpr auto File = NameRole::File;

}  // namespace names_fixture
