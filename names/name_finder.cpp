/*
 * Bytes pass through three stages: feedData harvests strings from them, keepHarvested counts those
 * strings for the current source, and keepCounted moves the counts into the store. sourceDir,
 * sourceEntry and the store's currentSource say whose strings are in flight, so beginEntry and
 * beginScanFile flush the counts before changing them. A source is one begin call, feedData for
 * its pieces in order, then endSource, which also collects what the harvest still holds at the end
 * of the data.
 */
#include "names/name_finder.h"

#include <algorithm>
#include <cassert>

namespace names {

namespace {

// The type of the entry being read, from what came of it so far; the
// names its strings counted so far give it.
void nameItself(NameFinder& finder) {
    // Needs sourceEntry set, which keepCounted checks. An entry whose count fills up comes here
    // more than once, and its type is then set again from the longer head.
    const std::uint32_t entry = *finder.sourceEntry;
    const content::ContentType* type = content::classify(finder.sourceHead, finder.sourceBytes);
    finder.types[entry] = type;
    finder.selfCandidatesTested +=
        findSelfNames(finder.counted.units, finder.counted.strings, entry,
                      finder.entries[entry].nameHash, type, finder.selfNames);
}

// Hands what was counted of the source so far to the store.
void keepCounted(NameFinder& finder) {
    // Must run before the count is cleared below, since self names are sought among the counted
    // strings.
    if (finder.sourceEntry) nameItself(finder);
    keepCounted(finder.store, finder.counted.units, finder.counted.strings, finder.sourceDir);
    clearCounted(finder.counted);
}

// Hands the strings harvested so far to the count of the source, and the
// count to the store whenever it is full.
void keepHarvested(NameFinder& finder) {
    // The callback runs in the middle of counting when the count is full, so one source may reach
    // the store in several batches, all under the same directory and source number.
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
    finder.types.assign(entries.size(), nullptr);
    return finder;
}

void beginEntry(NameFinder& finder, std::size_t index) {
    assert(index < finder.entries.size());
    keepCounted(finder);
    finder.sourceDir = finder.entries[index].dirHash;
    finder.sourceEntry = static_cast<std::uint32_t>(index);
    finder.sourceHead.clear();
    finder.sourceBytes = 0;
    // Shifted by one because 0 stands for no source: entry 0 is stored as 1.
    finder.store.currentSource = static_cast<std::uint32_t>(index) + 1;
}

void beginScanFile(NameFinder& finder) {
    keepCounted(finder);
    finder.sourceDir.reset();
    finder.sourceEntry.reset();
    finder.store.currentSource = kScanSource | finder.scanFiles++;
}

void feedData(NameFinder& finder, std::span<const std::byte> bytes) {
    if (finder.sourceEntry) {
        const std::size_t more =
            std::min(bytes.size(), content::kSignatureBytes - finder.sourceHead.size());
        // Once the head holds kSignatureBytes, more is 0 and nothing further is copied, while
        // sourceBytes goes on counting the whole entry.
        for (std::size_t i = 0; i < more; ++i)
            finder.sourceHead.push_back(static_cast<std::uint8_t>(bytes[i]));
        finder.sourceBytes += bytes.size();
    }
    harvestBytes(finder.harvest, bytes, finder.harvested);
    keepHarvested(finder);
}

void endSource(NameFinder& finder) {
    // Ending the harvest can still yield strings, so both flushes follow it, and the source is
    // reset only after they have used it.
    finishSource(finder.harvest, finder.harvested);
    keepHarvested(finder);
    keepCounted(finder);
    finder.sourceDir.reset();
    finder.sourceEntry.reset();
    finder.store.currentSource = 0;
}

std::vector<std::u16string> nameListLines(std::span<const FoundName> names) {
    std::vector<std::u16string> directories, files;
    for (const FoundName& name : names)
        (name.role == NameRole::Directory ? directories : files).push_back(name.text);
    // Compares UTF-16 units, so capitals sort before small letters; duplicates stay.
    std::sort(directories.begin(), directories.end());
    std::sort(files.begin(), files.end());
    directories.insert(directories.end(), files.begin(), files.end());
    return directories;
}

}  // namespace names
