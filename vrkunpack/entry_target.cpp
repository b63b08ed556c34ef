/*
 * Turns an entry's two hashes into the path it is written to. Each hash is resolved to a listed or
 * hex name, then the names are joined, flattened if asked and put under the output root.
 * planEntryTarget does this twice, the second time with hex names alone, to get the fallback.
 */
#include "vrkunpack/entry_target.h"

#include <algorithm>

#include "platform/platform.h"

namespace vrkunpack {

// Compares whole components, so ".." matches but "a..b" does not. An empty name is one empty
// component and gives false.
bool hasParentComponent(std::u16string_view name) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of(platform::kComponentSeparators, start);
        const std::u16string_view component =
            name.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos
                                                                : end - start);
        if (component == u"..") return true;
        if (end == std::u16string_view::npos) return false;
        start = end + 1;
    }
}

ResolvedName resolveName(const NameTable& table, NameHash hash) {
    if (auto listed = findName(table, hash)) {
        if (!hasParentComponent(*listed)) return {std::move(*listed), false};
        // The flag tells the caller that a listed name was dropped, which the hex text alone would
        // not show.
        return {vrk::formatHexName(hash), true};
    }
    return {vrk::formatHexName(hash), false};
}

std::u16string flattenPath(std::u16string path) {
    std::replace(path.begin(), path.end(), u'/', u'%');
    return path;
}

std::u16string composeEntryPath(std::u16string_view directoryName, std::u16string_view fileName,
                                bool flat) {
    std::u16string path;
    path.reserve(directoryName.size() + 1 + fileName.size());
    path.append(directoryName).append(u"/").append(fileName);
    // The joined path holds at least the "/", so front() is valid even when both names are empty.
    // Erasing comes before flattening; otherwise "/a.txt" would become "%a.txt".
    if (path.front() == u'/') path.erase(0, 1);  // one only, however many follow
    return flat ? flattenPath(std::move(path)) : path;
}

std::u16string outputPathOf(std::u16string_view entryPath) {
    std::u16string path;
    path.reserve(kOutputRoot.size() + 1 + entryPath.size());
    path.append(kOutputRoot).append(u"/").append(entryPath);
    return path;
}

EntryTarget planEntryTarget(const NameTable& table, const vrk::EntryFields& entry, bool flat) {
    const ResolvedName directory = resolveName(table, entry.dirHash);
    const ResolvedName file = resolveName(table, entry.nameHash);
    EntryTarget target;
    target.refusedDirectoryName = directory.refusedListedName;
    target.refusedFileName = file.refusedListedName;
    target.path = outputPathOf(composeEntryPath(directory.text, file.text, flat));
    std::u16string fallback = outputPathOf(composeEntryPath(
        vrk::formatHexName(entry.dirHash), vrk::formatHexName(entry.nameHash), flat));
    // When both names already resolved to hex, the two paths are equal and fallbackPath stays
    // empty.
    if (fallback != target.path) target.fallbackPath = std::move(fallback);
    return target;
}

}  // namespace vrkunpack
