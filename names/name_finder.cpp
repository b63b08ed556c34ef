#include "names/name_finder.h"

#include <algorithm>
#include <cassert>

namespace names {

namespace {

// Spaces and dots at the ends of a string are sentence, not name: Windows
// drops them from names anyway.
std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'.')) text.remove_suffix(1);
    return text;
}

// A name has a letter; runs of digits and signs are numbers.
bool hasLetter(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t unit) {
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || unit >= 0x80;
    });
}

// Hands what was counted of the source so far to the store.
void keepCounted(NameFinder& finder) {
    keepCounted(finder.store, finder.counted.units, finder.counted.strings, finder.sourceDir);
    clearCounted(finder.counted);
}

void keepTrimmed(NameFinder& finder, std::u16string_view text) {
    text = trimmed(text);
    if (text.size() < kMinStringUnits || !hasLetter(text)) return;
    countString(finder.counted, text);
    if (isFull(finder.counted)) keepCounted(finder);
}

// A string with spaces is kept word by word: in running text the words are
// the references. Short ones are kept whole as well, as names with spaces
// exist; long ones are sentences or tables of numbers.
constexpr std::size_t kMaxUnitsWithSpaces = 64;

void keepHarvested(NameFinder& finder) {
    for (const HarvestedString& found : finder.harvested.strings) {
        const std::u16string_view text =
            std::u16string_view(finder.harvested.units).substr(found.offset, found.length);
        // Tables of numbers are long and many: none of their words is kept.
        if (!hasLetter(text)) continue;
        if (text.find(u' ') == std::u16string_view::npos) {
            keepTrimmed(finder, text);
            continue;
        }
        if (text.size() <= kMaxUnitsWithSpaces) keepTrimmed(finder, text);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find(u' ', start);
            if (end == std::u16string_view::npos) end = text.size();
            keepTrimmed(finder, text.substr(start, end - start));
            start = end + 1;
        }
    }
    clearOutput(finder.harvested);
}

}  // namespace

NameFinder startFinding(std::span<const EntryHashes> entries,
                        const std::map<NameHash, std::u16string>& known,
                        const FinderOptions& options) {
    NameFinder finder;
    finder.options = options;
    finder.entries.assign(entries.begin(), entries.end());
    finder.archive = indexArchive(entries);
    finder.known = known;
    finder.store = emptyStore(options.candidateCapBytes);
    finder.harvest = startHarvest();
    return finder;
}

void beginEntry(NameFinder& finder, std::size_t index) {
    assert(index < finder.entries.size());
    keepCounted(finder);
    finder.sourceDir = finder.entries[index].dirHash;
}

void beginScanFile(NameFinder& finder) {
    keepCounted(finder);
    finder.sourceDir.reset();
}

void feedData(NameFinder& finder, std::span<const std::byte> bytes) {
    harvestBytes(finder.harvest, bytes, finder.harvested);
    keepHarvested(finder);
}

void endSource(NameFinder& finder) {
    finishSource(finder.harvest, finder.harvested);
    keepHarvested(finder);
    keepCounted(finder);
    finder.sourceDir.reset();
}

std::vector<std::u16string> nameListLines(std::span<const FoundName> names) {
    std::vector<std::u16string> directories, files;
    for (const FoundName& name : names)
        (name.role == NameRole::Directory ? directories : files).push_back(name.text);
    std::sort(directories.begin(), directories.end());
    std::sort(files.begin(), files.end());
    directories.insert(directories.end(), files.begin(), files.end());
    return directories;
}

}  // namespace names
