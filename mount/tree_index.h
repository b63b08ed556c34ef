// The tree an extraction would write, as an index in memory: every
// directory and file the entries make, in the file system's bytes, built
// once from the table and looked up by (directory, name) without touching
// any disk. Each entry is placed as extraction places it: its path from
// the name lists, its hex names where the readable path cannot be made
// (a name the file system refuses, a file where a directory must go or a
// directory where its file must go), and a later entry at the same path
// replaces the earlier one's data. Nodes are small and their names lie
// back to back, so that a million entries take a few dozen megabytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/result.h"
#include "unpack/archive_input.h"
#include "unpack/entry_target.h"
#include "unpack/name_list.h"

namespace mount {

using NodeId = std::uint32_t;
inline constexpr NodeId kRootNode = 0;

struct TreeNode {
    NodeId parent = 0;
    std::uint32_t nameOffset = 0;  // into TreeIndex::names
    // Directory: its children's place in TreeIndex::children once the index
    // is finished. File: where its data lie in the archive.
    std::uint32_t first = 0;  // children start, or data offset
    std::uint32_t count = 0;  // children count, or data size
    std::uint16_t nameBytes = 0;
    bool directory = false;
};

struct TreeIndex {
    std::vector<TreeNode> nodes;  // nodes[0] is the root
    std::string names;
    // Open addressing over (parent, name): node id + 1, 0 where free.
    std::vector<std::uint32_t> slots;
    // Every node but the root, grouped by parent, in the order they were made.
    std::vector<NodeId> children;
    // While entries are placed: the directory part of the last path entered.
    std::optional<NodeId> lastDirectory;
    std::u16string lastDirectoryPath;
};

// What building the index met, for the messages the mount gives.
struct IndexCounts {
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t pastEnd = 0;      // entries whose data run past the archive's end
    std::uint64_t onHexPath = 0;    // entries whose readable path could not be made
    std::uint64_t unplaced = 0;     // entries that not even their hex path could hold
    std::uint64_t refusedNames = 0; // listed names left for their hex names
};

TreeIndex emptyTreeIndex();

// Places one entry as extraction would, after those placed before it.
// False when neither its path nor its hex path can hold it.
bool placeEntry(TreeIndex& index, const unpack::EntryTarget& target,
                const vrk::EntryFields& entry, bool& onHexPath);

// Sorts each directory's children by name, for listing; no entry can be
// placed after this.
void finishTreeIndex(TreeIndex& index);

// The whole index of an archive with the names of table.
vrk::Result<TreeIndex, unpack::ArchiveFailure> buildTreeIndex(const unpack::ArchiveInput& archive,
                                                              const unpack::NameTable& table,
                                                              IndexCounts& counts);

std::string_view nodeName(const TreeIndex& index, NodeId node);
std::optional<NodeId> findChild(const TreeIndex& index, NodeId directory, std::string_view name);
std::span<const NodeId> childrenOf(const TreeIndex& index, NodeId directory);

// Whether a file system takes name as one component: not empty, not "."
// or "..", no separator or NUL, at most 255 bytes (the limit of the file
// systems trees are extracted to). Creation under any other name fails,
// and extraction falls back to the hex names.
bool componentAccepted(std::string_view name);

}  // namespace mount
