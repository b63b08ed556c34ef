#include "pack/tree_names.h"

#include <algorithm>
#include <unordered_set>

namespace pack {

namespace {

// What the walk hashed for a directory below the root: "/" and eight hex
// digits spell the hash; anything else, deeper hex names included, is text.
bool spellsItsHash(std::u16string_view relativeDirectory) {
    return relativeDirectory.size() == 1 + vrk::kHexNameDigits && relativeDirectory[0] == u'/' &&
           vrk::parseHexName(relativeDirectory.substr(1));
}

void sortByText(std::vector<TreeName>& names) {
    std::sort(names.begin(), names.end(),
              [](const TreeName& a, const TreeName& b) { return a.text < b.text; });
}

}  // namespace

TreeNames newTreeNames(const SourceTree& tree, std::u16string_view root,
                       const std::function<bool(vrk::NameHash)>& isKnown) {
    TreeNames names;
    std::unordered_set<vrk::NameHash> taken;
    const auto wanted = [&](vrk::NameHash hash) { return !taken.contains(hash) && !isKnown(hash); };
    // Directories first over all files, so that a directory keeps its hash
    // whatever file comes before it.
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const vrk::NameHash hash = vrk::decodeTableEntry(tree.table[i]).dirHash;
        if (!wanted(hash)) continue;
        const std::u16string_view relative = pathBelowRoot(tree.files[i], root);
        const std::size_t slash = relative.rfind(u'/');
        // The walk's relative directory: "" for the root, else "/" and the
        // directory below the root.
        std::u16string directory;
        if (slash != std::u16string_view::npos) directory.append(u"/").append(relative.substr(0, slash));
        // A hex-named directory shares its hash with the text it spells
        // ("/00001505" with the root): only the text names it.
        if (spellsItsHash(directory)) continue;
        taken.insert(hash);
        names.directories.push_back(TreeName{hash, std::move(directory)});
    }
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const vrk::NameHash hash = vrk::decodeTableEntry(tree.table[i]).nameHash;
        if (!wanted(hash)) continue;
        const std::u16string_view relative = pathBelowRoot(tree.files[i], root);
        const auto name = relative.substr(relative.rfind(u'/') + 1);  // npos + 1: all of it
        if (vrk::parseHexName(name)) continue;
        taken.insert(hash);
        names.files.push_back(TreeName{hash, std::u16string(name)});
    }
    sortByText(names.directories);
    sortByText(names.files);
    return names;
}

}  // namespace pack
