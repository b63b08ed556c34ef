/*
 * Gathers the hashes an archive's entries use, and fills a name table from lists for just those
 * hashes. The hashes have to be collected first, since loading the lists takes them as its filter.
 * Lists are read in the order given into one table, so an earlier list takes precedence over a
 * later one.
 */
#include "unpack/name_sources.h"

#include <utility>

namespace unpack {

std::u16string pathBeside(std::u16string_view file, std::u16string_view name) {
    const std::size_t separator = file.find_last_of(platform::kComponentSeparators);
    // The separator itself is kept, so the name can be appended directly.
    std::u16string path(separator == std::u16string_view::npos ? std::u16string_view()
                                                               : file.substr(0, separator + 1));
    return path.append(name);
}

Result<WantedHashes, ArchiveFailure> hashesOfArchive(const ArchiveInput& archive) {
    std::vector<NameHash> hashes;
    std::size_t distinctSoFar = 0;
    auto read = forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
        hashes.push_back(entry.dirHash);
        hashes.push_back(entry.nameHash);
        // Duplicates are dropped as they pile up, so that a table of few
        // distinct hashes, however long, holds little.
        if (hashes.size() >= 2 * distinctSoFar + 2 * kTableBlockEntries) {
            vrk::sortDistinct(hashes);
            // With D distinct hashes left, the next sort waits for at least D more plus two
            // blocks' worth, so the sorting does not come round more often as the set grows.
            distinctSoFar = hashes.size();
        }
        return true;
    });
    // A table that breaks off partway yields no hashes at all, not those read up to there.
    if (!read) return read.error();
    return wantedHashes(std::move(hashes));
}

bool loadNameLists(NameTable& table, std::span<const NameListSource> lists,
                   const WantedHashes& wanted, report::Diagnostics& diagnostics) {
    bool complete = true;
    for (const NameListSource& source : lists) {
        const std::string shown = platform::displayText(source.shownAs);
        auto list = platform::openText(source.path);
        if (!list) {
            // Only a list that is not found is passed over in silence; one that is there but
            // refuses to open gets a note.
            if (source.optional && platform::isNotFound(list.error())) continue;
            if (source.optional) {
                report::note(diagnostics, shown + ": can't read the name list: " +
                                              platform::describe(list.error()) +
                                              "; going on without it");
            } else {
                report::fail(diagnostics, shown + ": can't read the name list: " +
                                              platform::describe(list.error()));
                complete = false;
            }
            continue;
        }
        readNameList(table, list.value(), wanted, source.shownAs);
        // Asked only after the reading, because a read error ends the lines just as the end of the
        // file does. The names entered before it stay in the table in either case.
        if (const platform::SysError error = platform::textReadError(list.value()); error.code != 0) {
            const std::string cause = platform::describe(error);
            if (source.optional) {
                report::note(diagnostics, shown + ": reading the name list failed: " + cause +
                                              "; going on with the names read before");
            } else {
                report::fail(diagnostics, shown + ": reading the name list failed: " + cause);
                complete = false;
            }
        }
    }
    return complete;
}

}  // namespace unpack
