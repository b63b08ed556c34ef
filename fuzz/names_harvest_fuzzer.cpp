// Fuzz target: the name search's harvest of strings from data, and the
// search over what it finds.
//
// Checked: every string is made of path characters (no "\", which reads as
// "/"), of three to kMaxRunUnits units; the strings are the same fed whole,
// in pieces of a size the input picks and byte by byte; and they are the
// strings harvest_reference.h finds reading every byte and unit in turn.
// Then the input is the data of one entry of an archive whose other entries
// carry the hashes of the first strings found, taken as paths, and every
// name the search writes has the hash it is written for, and the form of a
// name-list line: a directory "" or "/a/b" without empty, "." or ".."
// components, a file name without "/".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/vrk_format.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/harvest_reference.h"
#include "names/harvest.h"
#include "names/name_finder.h"
#include "names/path_chars.h"
#include "names/reference.h"

namespace {

using fuzz::require;

std::vector<std::u16string> harvestInPieces(std::span<const std::byte> bytes, std::size_t piece) {
    names::HarvestState state = names::startHarvest();
    names::HarvestOutput output;
    std::vector<std::u16string> strings;
    auto take = [&] {
        for (const auto& found : output.strings)
            strings.push_back(output.units.substr(found.offset, found.length));
        names::clearOutput(output);
    };
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        names::harvestBytes(state, bytes.subspan(at, std::min(piece, bytes.size() - at)), output);
        take();
    }
    names::finishSource(state, output);
    take();
    std::sort(strings.begin(), strings.end());
    return strings;
}

void checkStrings(const std::vector<std::u16string>& strings) {
    for (const std::u16string& text : strings) {
        require(text.size() >= names::kMinStringUnits && text.size() <= names::kMaxRunUnits,
                "a string is three to kMaxRunUnits units long", text);
        for (const char16_t unit : text)
            require(names::isPathUnit(unit) && unit != u'\\',
                    "a string is made of path characters", text);
    }
}

bool isDirectoryLine(std::u16string_view text) {
    if (text.empty()) return true;
    if (text.front() != u'/') return false;
    const names::Reference reference = names::parseReference(text);
    return names::joinedDirectory(reference.components, 0, reference.components.size()) == text;
}

// An archive of the input and of entries named by the first strings.
void checkSearch(std::span<const std::byte> bytes, const std::vector<std::u16string>& strings) {
    std::vector<names::EntryHashes> entries = {{vrk::kRootDirectoryHash, 1}};
    for (std::size_t i = 0; i < strings.size() && entries.size() < 8; ++i) {
        const names::Reference reference = names::parseReference(strings[i]);
        if (!reference.endsWithFile) continue;
        const std::size_t last = reference.components.size() - 1;
        entries.push_back({vrk::directoryHash(names::joinedDirectory(reference.components, 0, last)),
                           vrk::fileNameHash(reference.components[last])});
    }
    names::NameFinder finder = names::startFinding(entries, {});
    names::beginEntry(finder, 0);
    names::feedData(finder, bytes);
    names::endSource(finder);
    const names::Findings findings = names::findNames(finder);
    for (const names::FoundName& name : findings.named) {
        if (name.role == names::NameRole::Directory) {
            require(isDirectoryLine(name.text), "a directory is written as a relative path",
                    name.text);
            require(vrk::directoryHash(name.text) == name.hash,
                    "a directory is written for its hash", name.text);
        } else {
            require(!name.text.empty() && name.text.find(u'/') == std::u16string::npos,
                    "a file name has no slash", name.text);
            require(vrk::fileNameHash(name.text) == name.hash, "a file name is written for its hash",
                    name.text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::as_bytes(std::span(data, size));
    const std::vector<std::u16string> whole = harvestInPieces(bytes, std::max<std::size_t>(size, 1));
    checkStrings(whole);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
    require(harvestInPieces(bytes, piece) == whole, "pieces give the strings of the whole");
    require(harvestInPieces(bytes, 1) == whole, "single bytes give the strings of the whole");
    const std::string raw(reinterpret_cast<const char*>(data), size);
    require(fuzz::referenceHarvest(raw) == whole, "the strings are those the definition gives");
    checkSearch(bytes, whole);
    return 0;
}
