// Where an archive entry is written: its names from the name list, checked
// so that nothing lands outside the output tree, and the hex-named path to
// fall back on when the file system refuses the readable one.
#pragma once

#include <string>
#include <string_view>

#include "format/vrk_format.h"
#include "vrkunpack/name_list.h"

namespace vrkunpack {

inline constexpr std::u16string_view kOutputRoot = u"archive.vrk.out";

// A name for one hash: the listed one, or the hex name when the hash is not
// listed or its listed name has a ".." component.
struct ResolvedName {
    std::u16string text;
    bool refusedListedName = false;
};

bool hasParentComponent(std::u16string_view name);
ResolvedName resolveName(const NameTable& table, NameHash hash);

// Every "/" replaced by "%".
std::u16string flattenPath(std::u16string path);

// directory + "/" + file, less one leading "/", flattened in flat mode.
std::u16string composeEntryPath(std::u16string_view directoryName, std::u16string_view fileName,
                                bool flat);

// "archive.vrk.out/" + entry path.
std::u16string outputPathOf(std::u16string_view entryPath);

struct EntryTarget {
    std::u16string path;
    // The path from both hex names; empty when path already is that.
    std::u16string fallbackPath;
    bool refusedDirectoryName = false;
    bool refusedFileName = false;
};

EntryTarget planEntryTarget(const NameTable& table, const vrk::EntryFields& entry, bool flat);

}  // namespace vrkunpack
