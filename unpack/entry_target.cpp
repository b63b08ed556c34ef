/*
 * Turns the two hashes of an entry into the path its file gets below the output root. Each hash is
 * looked up in the name table, and the listed text is used only if it passes the checks here;
 * otherwise the hex name stands in and a Refusal says why. planEntryTarget joins the two results
 * and adds the path made of hex names alone as a second choice. listedPathOf and isWhollyNamed
 * repeat the same resolution, but for the nested form only.
 */
#include "unpack/entry_target.h"

#include <algorithm>

#include "platform/platform.h"

namespace unpack {

namespace {

// Calls each(component) for the parts of text between separators.
template <class Each>
bool allComponents(std::u16string_view text, std::u16string_view separators, Each each) {
    // Empty components are passed on too: "a//b" gives "a", "" and "b", and an empty text gives
    // one empty component. The walk stops at the first component that each rejects.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(separators, start);
        if (!each(text.substr(start, end == std::u16string_view::npos ? end : end - start)))
            return false;
        if (end == std::u16string_view::npos) return true;
        start = end + 1;
    }
}

// An unlisted hash gives the hex name with Refusal::None, just as an accepted name does, so
// refusal alone doesn't tell whether a name was listed. The ".." check comes first and holds in
// flat mode too, where the repacking check is skipped.
ResolvedName resolve(const NameTable& table, NameHash hash, bool asDirectory, bool flat) {
    auto listed = findName(table, hash);
    if (!listed) return {vrk::formatHexName(hash), Refusal::None};
    if (hasParentComponent(*listed)) return {vrk::formatHexName(hash), Refusal::LeavesTree};
    // The flat form is for looking only: it is never packed again.
    const bool packsBack = flat || (asDirectory ? directoryPacksBackAs(*listed, hash)
                                                : fileNamePacksBackAs(*listed, hash));
    if (!packsBack) return {vrk::formatHexName(hash), Refusal::ChangesOnRepack};
    return {std::move(*listed), Refusal::None};
}

}  // namespace

bool hasParentComponent(std::u16string_view name) {
    return !allComponents(name, platform::kComponentSeparators,
                          [](std::u16string_view component) { return component != u".."; });
}

bool directoryPacksBackAs(std::u16string_view text, NameHash hash) {
    // The empty directory has no components to check, so its hash alone decides. It must return
    // here, because front() below needs at least one character.
    if (text.empty()) return vrk::directoryHash(text) == hash;
    // The packer joins the directories it walks with "/" alone; any other
    // separator the file system honours would split a component.
    if (text.front() != u'/' ||
        std::any_of(text.begin(), text.end(), [](char16_t unit) {
            return unit != u'/' && platform::kComponentSeparators.find(unit) !=
                                       std::u16string_view::npos;
        }))
        return false;
    // The leading "/" is skipped, as it would count as an empty first component. "/a/b" passes,
    // while "/", "/a/" and "/a//b" each yield an empty part and fail.
    const bool wellFormed = allComponents(text.substr(1), u"/", [](std::u16string_view part) {
        return !part.empty() && part != u"." && part != u"..";
    });
    return wellFormed && vrk::directoryHash(text) == hash;
}

bool fileNamePacksBackAs(std::u16string_view text, NameHash hash) {
    return text != u"." && text != u".." &&
           text.find_first_of(platform::kComponentSeparators) == std::u16string_view::npos &&
           vrk::fileNameHash(text) == hash;
}

ResolvedName resolveDirectoryName(const NameTable& table, NameHash hash, bool flat) {
    return resolve(table, hash, true, flat);
}

ResolvedName resolveFileName(const NameTable& table, NameHash hash, bool flat) {
    return resolve(table, hash, false, flat);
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
    // The path holds at least the "/" just appended, so front() is valid even for two empty names.
    // "/a/b" with "c" becomes "a/b/c", and "" with "c" becomes "c". This must precede flattening,
    // which would turn the leading "/" into "%".
    if (path.front() == u'/') path.erase(0, 1);  // one only, however many follow
    return flat ? flattenPath(std::move(path)) : path;
}

EntryTarget planEntryTarget(const NameTable& table, const vrk::EntryFields& entry, bool flat) {
    EntryTarget target;
    target.directory = resolveDirectoryName(table, entry.dirHash, flat);
    target.file = resolveFileName(table, entry.nameHash, flat);
    target.path = composeEntryPath(target.directory.text, target.file.text, flat);
    std::u16string fallback = composeEntryPath(vrk::formatHexName(entry.dirHash),
                                               vrk::formatHexName(entry.nameHash), flat);
    // Callers take an empty fallbackPath to mean there is no second path to try; without this
    // test, an entry with two hex names would be tried twice at the same place.
    if (fallback != target.path) target.fallbackPath = std::move(fallback);
    return target;
}

std::u16string listedPathOf(const NameTable& table, const vrk::EntryFields& entry) {
    return composeEntryPath(resolveDirectoryName(table, entry.dirHash, false).text,
                            resolveFileName(table, entry.nameHash, false).text, false);
}

bool isWhollyNamed(const NameTable& table, const vrk::EntryFields& entry) {
    // Refusal::None also covers a hash that isn't listed, so a second lookup is needed to tell a
    // listed name from a hex one.
    const auto named = [&](vrk::NameHash hash, const ResolvedName& resolved) {
        return resolved.refusal == Refusal::None && findName(table, hash).has_value();
    };
    return named(entry.dirHash, resolveDirectoryName(table, entry.dirHash, false)) &&
           named(entry.nameHash, resolveFileName(table, entry.nameHash, false));
}

std::u16string pathBelow(std::u16string_view root, std::u16string_view relative) {
    std::u16string path;
    path.reserve(root.size() + 1 + relative.size());
    path.append(root).append(u"/").append(relative);
    return path;
}

}  // namespace unpack
