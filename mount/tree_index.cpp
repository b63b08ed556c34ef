#include "mount/tree_index.h"

#include <limits>
#include <unordered_set>

#include "platform/name_codec.h"
#include "unpack/output_tree.h"

namespace mount {

namespace {

constexpr std::size_t kLongestComponentBytes = 255;
constexpr std::size_t kFewestSlots = 1024;

std::uint64_t slotHash(NodeId parent, std::string_view name) {
    // FNV-1a over the parent's id and the name's bytes.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(parent >> shift));
    for (const char byte : name) mix(static_cast<unsigned char>(byte));
    // FNV's low bits depend only on the inputs' low bits, and slots are
    // picked by the low bits: a finishing mix spreads every bit over them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    return hash ^ (hash >> 33);
}

// The slot holding (parent, name), or the free slot where it would go.
std::size_t slotOf(const TreeIndex& index, NodeId parent, std::string_view name,
                   std::uint64_t hash) {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = index.slots[slot];
        if (held == 0) return slot;
        const TreeNode& node = index.nodes[held - 1];
        if (node.parent == parent && nodeName(index, held - 1) == name) return slot;
    }
}

void growSlots(TreeIndex& index) {
    std::vector<std::uint32_t> old(index.slots.size() * 2, 0);
    old.swap(index.slots);
    const std::size_t mask = index.slots.size() - 1;
    for (const std::uint32_t held : old) {
        if (held == 0) continue;
        const TreeNode& node = index.nodes[held - 1];
        std::size_t slot = slotHash(node.parent, nodeName(index, held - 1)) & mask;
        while (index.slots[slot] != 0) slot = (slot + 1) & mask;
        index.slots[slot] = held;
    }
}

// The child name of parent, made when missing (as a directory or a file as
// asked); nothing when no node can be added.
std::optional<NodeId> findOrAdd(TreeIndex& index, NodeId parent, std::string_view name,
                                bool directory) {
    const std::uint64_t hash = slotHash(parent, name);
    std::size_t slot = slotOf(index, parent, name, hash);
    if (index.slots[slot] != 0) return index.slots[slot] - 1;
    if (index.names.size() > std::numeric_limits<std::uint32_t>::max() - name.size() ||
        index.nodes.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        return std::nullopt;
    if ((index.nodes.size() + 1) * 2 > index.slots.size()) {
        growSlots(index);
        slot = slotOf(index, parent, name, hash);
    }
    const NodeId id = static_cast<NodeId>(index.nodes.size());
    index.nodes.push_back({.parent = parent,
                           .nameOffset = static_cast<std::uint32_t>(index.names.size()),
                           .nameBytes = static_cast<std::uint16_t>(name.size()),
                           .directory = directory});
    index.names.append(name);
    index.slots[slot] = id + 1;
    return id;
}

// The directory part of a path, entered from the root as extraction enters
// it: each missing directory is made, and stays made even when a later
// component fails, as it does on disk.
std::optional<NodeId> enterDirectories(TreeIndex& index, std::u16string_view directories) {
    NodeId node = kRootNode;
    if (directories.empty()) return node;
    std::string name;
    for (std::size_t start = 0;;) {
        std::size_t end = directories.find(u'/', start);
        if (end == std::u16string_view::npos) end = directories.size();
        name.clear();
        platform::appendEncodedName(directories.substr(start, end - start), name);
        if (!componentAccepted(name)) return std::nullopt;
        const auto child = findOrAdd(index, node, name, true);
        if (!child || !index.nodes[*child].directory) return std::nullopt;
        node = *child;
        if (end == directories.size()) return node;
        start = end + 1;
    }
}

bool placeAt(TreeIndex& index, std::u16string_view path, const vrk::EntryFields& entry) {
    // Entries mostly follow one another within a directory: the one entered
    // last is found again without a lookup per component. Nodes are never
    // removed and a directory never becomes a file, so it stays valid.
    const std::u16string_view directories = unpack::directoryPartOf(path);
    std::optional<NodeId> directory;
    if (index.lastDirectory && directories == index.lastDirectoryPath) {
        directory = index.lastDirectory;
    } else {
        directory = enterDirectories(index, directories);
        if (!directory) return false;
        index.lastDirectory = directory;
        index.lastDirectoryPath.assign(directories);
    }
    const std::string name = platform::encodeName(unpack::namePartOf(path));
    if (!componentAccepted(name)) return false;
    const std::optional<NodeId> file = findOrAdd(index, *directory, name, false);
    if (!file || index.nodes[*file].directory) return false;
    index.nodes[*file].first = entry.offset;
    index.nodes[*file].count = entry.size;
    return true;
}

}  // namespace

bool componentAccepted(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= kLongestComponentBytes &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

TreeIndex emptyTreeIndex() {
    TreeIndex index;
    index.nodes.push_back({.directory = true});
    index.slots.assign(kFewestSlots, 0);
    return index;
}

std::string_view nodeName(const TreeIndex& index, NodeId node) {
    const TreeNode& held = index.nodes[node];
    return std::string_view(index.names).substr(held.nameOffset, held.nameBytes);
}

std::optional<NodeId> findChild(const TreeIndex& index, NodeId directory, std::string_view name) {
    const std::uint32_t held =
        index.slots[slotOf(index, directory, name, slotHash(directory, name))];
    if (held == 0) return std::nullopt;
    return held - 1;
}

std::span<const NodeId> childrenOf(const TreeIndex& index, NodeId directory) {
    const TreeNode& node = index.nodes[directory];
    return std::span(index.children).subspan(node.first, node.count);
}

bool placeEntry(TreeIndex& index, const unpack::EntryTarget& target,
                const vrk::EntryFields& entry, bool& onHexPath) {
    onHexPath = false;
    if (placeAt(index, target.path, entry)) return true;
    if (target.fallbackPath.empty()) return false;
    onHexPath = true;
    return placeAt(index, target.fallbackPath, entry);
}

void finishTreeIndex(TreeIndex& index) {
    // Grouped by parent in one counting pass; within a directory the
    // children keep the order extraction made them in.
    std::vector<std::uint32_t> start(index.nodes.size() + 1, 0);
    for (NodeId id = 1; id < index.nodes.size(); ++id) ++start[index.nodes[id].parent + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (NodeId id = 0; id < index.nodes.size(); ++id) {
        TreeNode& node = index.nodes[id];
        if (!node.directory) continue;
        node.first = start[id];
        node.count = start[id + 1] - start[id];
    }
    index.children.assign(index.nodes.size() - 1, 0);
    for (NodeId id = 1; id < index.nodes.size(); ++id)
        index.children[start[index.nodes[id].parent]++] = id;
}

vrk::Result<TreeIndex, unpack::ArchiveFailure> buildTreeIndex(const unpack::ArchiveInput& archive,
                                                              const unpack::NameTable& table,
                                                              IndexCounts& counts) {
    TreeIndex index = emptyTreeIndex();
    // Most archives hold far more files than directories; the slots are
    // made large enough for every entry at once, rather than grown (and
    // every node hashed again) on the way.
    const std::size_t expected = std::size_t{archive.entryCount} + archive.entryCount / 8 + 1;
    index.nodes.reserve(expected);
    std::size_t slots = kFewestSlots;
    while (slots < 2 * (std::size_t{archive.entryCount} + 1)) slots *= 2;
    index.slots.assign(slots, 0);
    std::unordered_set<vrk::NameHash> refused;
    const auto noteRefusal = [&](vrk::NameHash hash, const unpack::ResolvedName& name) {
        if (name.refusal != unpack::Refusal::None) refused.insert(hash);
    };
    auto read = unpack::forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
        if (!vrk::entryDataFits(entry, archive.fileBytes)) {
            ++counts.pastEnd;
            return true;
        }
        const unpack::EntryTarget target = unpack::planEntryTarget(table, entry, false);
        noteRefusal(entry.dirHash, target.directory);
        noteRefusal(entry.nameHash, target.file);
        bool onHexPath = false;
        if (!placeEntry(index, target, entry, onHexPath))
            ++counts.unplaced;
        else if (onHexPath)
            ++counts.onHexPath;
        return true;
    });
    if (!read) return read.error();
    finishTreeIndex(index);
    index.lastDirectory.reset();
    index.lastDirectoryPath = std::u16string();
    counts.refusedNames = refused.size();
    for (NodeId id = 1; id < index.nodes.size(); ++id)
        ++(index.nodes[id].directory ? counts.directories : counts.files);
    return index;
}

}  // namespace mount
