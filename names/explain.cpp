/*
 * Writes one tab-separated line for each found name and each guess. explainText first builds two
 * indexes over the finder's entries, one keyed by directory hash and one by file name hash;
 * appendLine then looks up a name's entries by binary search in the index that its role selects.
 */
#include "names/explain.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/name_codec.h"

namespace names {

namespace {

using EntriesByHash = std::vector<std::pair<NameHash, std::uint32_t>>;  // sorted

EntriesByHash entriesBy(const NameFinder& finder, NameRole role) {
    EntriesByHash entries;
    entries.reserve(finder.entries.size());
    for (std::size_t i = 0; i < finder.entries.size(); ++i)
        entries.emplace_back(role == NameRole::Directory ? finder.entries[i].dirHash
                                                         : finder.entries[i].nameHash,
                             static_cast<std::uint32_t>(i));
    // Pairs order by hash, then by index, so entries sharing a hash lie together in ascending
    // index order. The binary search in appendLine depends on this.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string sourceText(std::uint32_t source) {
    // Zero means no source, so entry indices are held plus one: 1 prints as "entry 0". The scan
    // flag is tested first and masked off the printed number.
    if (source == 0) return "-";
    if (source & kScanSource) return "scan " + std::to_string(source & ~kScanSource);
    return "entry " + std::to_string(source - 1);
}

void appendLine(std::string& text, const FoundName& name, std::string_view kind,
                const EntriesByHash& entries) {
    text += vrk::hexNameText(name.hash);
    text += '\t';
    text += kind;
    text += '\t';
    text += kind == "guess" ? std::string("joined") : sourceText(name.source);
    text += '\t';
    // The comparison looks at the hash alone, so the 0 in the key plays no part and the range
    // covers every entry with that hash. Without a match the column stays empty.
    const auto [first, last] = std::equal_range(
        entries.begin(), entries.end(), std::pair<NameHash, std::uint32_t>{name.hash, 0},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto count = static_cast<std::size_t>(last - first);
    for (std::size_t i = 0; i < std::min(count, kExplainedEntries); ++i) {
        if (i != 0) text += ',';
        text += std::to_string(first[static_cast<std::ptrdiff_t>(i)].second);
    }
    // With 11 matching entries, eight indices are followed by ",+3".
    if (count > kExplainedEntries) text += ",+" + std::to_string(count - kExplainedEntries);
    text += '\t';
    platform::appendEncodedName(name.text, text);
    text += '\n';
}

}  // namespace

std::string_view kindName(NameKind kind) {
    switch (kind) {
        case NameKind::Pair: return "pair";
        case NameKind::Single: return "single";
        case NameKind::Composed: return "composed";
        case NameKind::Self: return "self";
        case NameKind::Series: return "series";
        case NameKind::Type: return "type";
    }
    return "single";
}

std::string explainText(const NameFinder& finder, std::span<const FoundName> named,
                        std::span<const FoundName> guesses) {
    const EntriesByHash byDir = entriesBy(finder, NameRole::Directory);
    const EntriesByHash byName = entriesBy(finder, NameRole::File);
    std::vector<const FoundName*> ordered;
    for (const FoundName& name : named) ordered.push_back(&name);
    // Sorting pointers by role, then text, leaves the caller's span in its own order.
    std::sort(ordered.begin(), ordered.end(), [](const FoundName* a, const FoundName* b) {
        return std::pair(a->role, a->text) < std::pair(b->role, b->text);
    });
    std::string text;
    for (const FoundName* name : ordered)
        appendLine(text, *name, kindName(name->kind),
                   name->role == NameRole::Directory ? byDir : byName);
    for (const FoundName& guess : guesses)
        appendLine(text, guess, "guess", guess.role == NameRole::Directory ? byDir : byName);
    return text;
}

}  // namespace names
