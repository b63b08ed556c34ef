// Fuzz target: reading an archive's count and table and planning where each
// entry goes, in memory, with the calls vrkunpack makes before it creates
// anything (openArchive's count check, then per entry decodeTableEntry,
// planEntryTarget and entryDataFits).
//
// The input is the whole archive; its size is the file size. Its data area,
// everything after the table, is also read as names.txt, so one input holds
// both the hashes and the names that may match them: the seeds are archives
// whose entry data spell the names their table refers to. Every listed name
// is planned as well, as directory and as file name, so that hostile names
// reach the planner even when no table entry carries their hash.
//
// Checked, for every planned path (below the output root) in nested and in
// flat mode: no component (split on kComponentSeparators) is "..", no unit
// is NUL, and a flat path has no "/"; the hex path (the fallback, or the
// path itself when there is none) is the entry's two hex names; a listed
// name is refused exactly when it has a ".." component or, nested, when the
// packer would read it back as another hash; a name that is not refused is
// the one the file lands under; and every nested path that a file system
// can hold packs back to the entry's own two hashes. Also: the count is
// accepted exactly when the table lies within the input and the format's
// reach, and an entry fits exactly when its data do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "fuzz/fuzz_check.h"
#include "platform/platform.h"
#include "unpack/entry_target.h"
#include "unpack/name_list.h"

namespace {

using fuzz::require;
using vrk::NameHash;
using unpack::NameTable;
using Listed = std::map<NameHash, std::u16string>;

// Components as the file system sees them; written apart from the
// unpacker's own check so that a slip in one is caught by the other.
std::vector<std::u16string_view> componentsOf(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() &&
            platform::kComponentSeparators.find(path[i]) == std::u16string_view::npos)
            continue;
        parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

bool hasDotDot(std::u16string_view path) {
    const auto parts = componentsOf(path);
    return std::find(parts.begin(), parts.end(), u"..") != parts.end();
}

void checkCount(std::span<const std::uint8_t> input,
                const vrk::Result<std::uint32_t, vrk::ArchiveHeaderProblem>& count) {
    using Kind = vrk::ArchiveHeaderProblem::Kind;
    const std::uint64_t size = input.size();
    if (size < vrk::kCountBytes) {
        require(!count && count.error().kind == Kind::TooShortForCount &&
                    count.error().fileBytes == size,
                "an input shorter than the count is refused as such");
        return;
    }
    const std::uint32_t stored = vrk::load32be(input.data());
    const std::uint64_t tableEnd = vrk::kCountBytes + vrk::kEntryBytes * std::uint64_t{stored};
    if (tableEnd <= size && tableEnd <= 0xFFFFFFFFu) {
        require(count && count.value() == stored, "a table within the input is accepted");
        return;
    }
    const Kind expected = tableEnd <= size ? Kind::TableBeyondFormat : Kind::TableRunsPastEnd;
    require(!count && count.error().kind == expected &&
                count.error().entryCount == stored && count.error().tableEndBytes == tableEnd &&
                count.error().fileBytes == size,
            "a table past the end is refused with its true extent");
}

void checkFit(const vrk::EntryFields& entry, std::uint64_t fileBytes) {
    const std::uint64_t end = std::uint64_t{entry.offset} + entry.size;
    require(vrk::entryDataFits(entry, fileBytes) == (entry.size == 0 || end <= fileBytes),
            "an entry fits exactly when its data lie within the input");
}

void checkInsideTree(std::u16string_view path, bool flat) {
    require(path.find(u'\0') == std::u16string_view::npos, "path holds no NUL", path);
    require(!hasDotDot(path), "path has no .. component", path);
    if (flat) require(path.find(u'/') == std::u16string_view::npos, "flat path has no /", path);
}

// What the packer reads back from a nested path: the hashes of its
// directories joined with "/" and of its last component. Paths with an
// empty or "." component cannot exist on disk and are skipped.
void checkPacksBack(std::u16string_view path, const vrk::EntryFields& entry) {
    const auto parts = componentsOf(path);
    for (std::u16string_view part : parts)
        if (part.empty() || part == u".") return;
    std::u16string directory;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) directory.append(u"/").append(parts[i]);
    require(vrk::directoryHash(directory) == entry.dirHash &&
                vrk::fileNameHash(parts.back()) == entry.nameHash,
            "a nested path packs back to the entry's hashes", path);
}

// Whether the packer would read a listed name back under its own hash;
// written apart from the unpacker's check, as componentsOf is.
bool packsBack(std::u16string_view name, NameHash hash, bool asDirectory) {
    const auto parts = componentsOf(name);
    if (!asDirectory) return parts.size() == 1 && name != u"." && vrk::fileNameHash(name) == hash;
    if (name.empty()) return hash == vrk::kRootDirectoryHash;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] != u'/' && platform::kComponentSeparators.find(name[i]) != std::u16string_view::npos)
            return false;
    if (!parts.front().empty()) return false;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i].empty() || parts[i] == u"." || parts[i] == u"..") return false;
    return vrk::directoryHash(name) == hash;
}

void checkHexPath(const unpack::EntryTarget& target, const vrk::EntryFields& entry,
                  bool flat) {
    require(target.fallbackPath != target.path, "a fallback differs from its path",
            target.path);
    const std::u16string_view rest =
        target.fallbackPath.empty() ? target.path : target.fallbackPath;
    const std::size_t digits = vrk::kHexNameDigits;
    require(rest.size() == 2 * digits + 1 &&
                rest[digits] == (flat ? u'%' : u'/') &&
                fuzz::isHexNameOf(rest.substr(0, digits), entry.dirHash) &&
                fuzz::isHexNameOf(rest.substr(digits + 1), entry.nameHash),
            "the hex path is the entry's two hex names", rest);
}

// The listed name for hash when one is listed that is not refused.
const std::u16string* usableName(const Listed& names, NameHash hash,
                                 const unpack::ResolvedName& resolved, bool asDirectory,
                                 bool flat) {
    const auto listed = names.find(hash);
    const bool refuse = listed != names.end() &&
                        (hasDotDot(listed->second) ||
                         (!flat && !packsBack(listed->second, hash, asDirectory)));
    require(refuse == (resolved.refusal != unpack::Refusal::None),
            "a listed name is refused exactly when it leaves the tree or does not pack back",
            listed != names.end() ? std::u16string_view(listed->second) : u"");
    return listed != names.end() && !refuse ? &listed->second : nullptr;
}

void checkNamesUsed(const Listed& names, const unpack::EntryTarget& target,
                    const vrk::EntryFields& entry, bool flat) {
    const std::u16string* directory =
        usableName(names, entry.dirHash, target.directory, true, flat);
    const std::u16string* file = usableName(names, entry.nameHash, target.file, false, flat);
    if (file) {
        const std::u16string tail = flat ? unpack::flattenPath(*file) : *file;
        require(std::u16string_view(target.path).ends_with(tail), "the file lands under its name",
                target.path);
    }
    if (directory && !flat) {
        std::u16string_view inTree = *directory;
        if (inTree.starts_with(u'/')) inTree.remove_prefix(1);
        require(std::u16string_view(target.path).starts_with(inTree),
                "the file lands in its directory", target.path);
    }
}

void checkPlans(const NameTable& names, const Listed& listed, const vrk::EntryFields& entry) {
    for (const bool flat : {false, true}) {
        const unpack::EntryTarget target = unpack::planEntryTarget(names, entry, flat);
        checkInsideTree(target.path, flat);
        if (!target.fallbackPath.empty()) checkInsideTree(target.fallbackPath, flat);
        checkHexPath(target, entry, flat);
        checkNamesUsed(listed, target, entry, flat);
        if (!flat) {
            checkPacksBack(target.path, entry);
            if (!target.fallbackPath.empty()) checkPacksBack(target.fallbackPath, entry);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    // As openArchive: the count from the first bytes, up to four of them.
    const auto count = vrk::readEntryCount(input.first(std::min(size, vrk::kCountBytes)), size);
    checkCount(input, count);
    if (!count) return 0;

    std::vector<vrk::TableEntry> table(count.value());
    for (std::size_t i = 0; i < table.size(); ++i)
        std::copy_n(data + vrk::dataAreaStart(i), vrk::kEntryBytes, table[i].bytes.begin());

    const auto dataStart = static_cast<std::size_t>(vrk::dataAreaStart(count.value()));
    NameTable names;
    platform::TextFile list = platform::textFromBytes(
        std::string(reinterpret_cast<const char*>(data) + dataStart, size - dataStart));
    unpack::readNameList(names, list);
    const Listed listed = unpack::listedNames(names);

    for (const vrk::TableEntry& stored : table) {
        const vrk::EntryFields entry = vrk::decodeTableEntry(stored);
        checkFit(entry, size);
        checkPlans(names, listed, entry);
    }
    NameHash previous = vrk::kRootDirectoryHash;
    for (const auto& [hash, name] : listed) {
        checkPlans(names, listed, {0, 0, hash, hash});
        checkPlans(names, listed, {0, 0, previous, hash});
        previous = hash;
    }
    return 0;
}
