#include "names/name_finder.h"

#include <algorithm>
#include <cassert>

namespace names {

namespace {

// Hands what was counted of the source so far to the store.
void keepCounted(NameFinder& finder) {
    keepCounted(finder.store, finder.counted.units, finder.counted.strings, finder.sourceDir);
    clearCounted(finder.counted);
}

// Hands the strings harvested so far to the count of the source, and the
// count to the store whenever it is full.
void keepHarvested(NameFinder& finder) {
    countHarvested(finder.counted, finder.harvested,
                   [&](SourceStrings&) { keepCounted(finder); });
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
