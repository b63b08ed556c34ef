// Where an archive entry is written: its names from the name lists, checked
// so that nothing lands outside the output tree and, in the nested form,
// that packing the tree again gives back the same hashes; and the hex-named
// path to fall back on when the file system refuses the readable one.
#pragma once

#include <string>
#include <string_view>

#include "format/vrk_format.h"
#include "unpack/name_list.h"

namespace unpack {

// Why a listed name is not used.
enum class Refusal {
    None,
    LeavesTree,       // a ".." component
    ChangesOnRepack,  // the packer would read it back as another hash
};

// A name for one hash: the listed one, or the hex name when the hash is not
// listed or its listed name is refused.
struct ResolvedName {
    std::u16string text;
    Refusal refusal = Refusal::None;
};

bool hasParentComponent(std::u16string_view name);
// Whether the packer reads text back as hash: a relative directory ("" or
// "/a/b", no empty, "." or ".." component, one separator only) or a bare
// file name, neither with a hex-name form that spells another value.
bool directoryPacksBackAs(std::u16string_view text, NameHash hash);
bool fileNamePacksBackAs(std::u16string_view text, NameHash hash);

ResolvedName resolveDirectoryName(const NameTable& table, NameHash hash, bool flat);
ResolvedName resolveFileName(const NameTable& table, NameHash hash, bool flat);

// Every "/" replaced by "%".
std::u16string flattenPath(std::u16string path);

// directory + "/" + file, less one leading "/", flattened in flat mode.
std::u16string composeEntryPath(std::u16string_view directoryName, std::u16string_view fileName,
                                bool flat);

// An entry's place below the output root.
struct EntryTarget {
    ResolvedName directory;
    ResolvedName file;
    std::u16string path;
    // The path from both hex names; empty when path already is that.
    std::u16string fallbackPath;
};

EntryTarget planEntryTarget(const NameTable& table, const vrk::EntryFields& entry, bool flat);

// The path an entry takes in the nested form: what listings show and
// patterns match.
std::u16string listedPathOf(const NameTable& table, const vrk::EntryFields& entry);

// Whether the entry's listed path shows both its directory and its file by
// their listed names (no hex name in it).
bool isWhollyNamed(const NameTable& table, const vrk::EntryFields& entry);

// root + "/" + a path below it, for messages and for callers that need the
// whole path.
std::u16string pathBelow(std::u16string_view root, std::u16string_view relative);

}  // namespace unpack
