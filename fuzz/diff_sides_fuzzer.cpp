// Fuzz target: comparing two archives as vrk diff does
// (compare::archiveSide for each, with one selection of patterns for both,
// then compare::compareSides and compare::sortByPath), against what the
// input says the sides hold.
//
// The input: a flags byte (bit 0: leave out what only the first side
// holds, bit 1: what only the second holds, as --present-only does for a
// tree side; bits 2-6: which names of a small set the name list gives),
// then per side a count byte (count%12 entries) and three bytes an entry:
// its directory and file name, each one of a small set (so that the sides
// share pairs, some named, some under refused names, some hex) or a hash
// of its own, and its data: 0xFF lies past the end, 0xFE is the previous
// entry's data again (overlapping), another byte b is b%8 bytes counting
// up from b/8. What follows is patterns, NUL-separated, decoded as
// command line arguments are. The archives are written to files, as
// compare reads them through the platform layer.
//
// Checked: a side with an entry past its end is refused with one line
// naming the archive; otherwise its entries are one per pair, the last
// of each pair in the table, sorted, and chosen exactly when there are no
// patterns or one selects the entry's listed path. Each pair chosen on
// either side is reported at most once and exactly as it should be: "-"
// when only the first side holds it, "+" only the second, "M" when both
// hold other bytes, none when both hold the same, the one-sided ones left
// out when asked; the counts agree, whether the differences are kept or
// only counted (-q), so that the exit status (0 when none differ, 1 when
// some do) follows from the marks; sorting by path keeps every difference
// and orders them by path, then mark; a pattern is marked as having
// matched exactly when it selects some entry's path on either side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "compare/compare_sides.h"
#include "compare/side_entries.h"
#include "fuzz/fuzz_check.h"
#include "pattern/selection.h"
#include "platform/name_codec.h"
#include "unpack/entry_target.h"

namespace {

using fuzz::require;
using compare::Difference;

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::uint8_t next() { return at < bytes.size() ? bytes[at++] : 0; }
};

constexpr std::u16string_view kDirectories[] = {u"", u"/data", u"/data/maps", u"/DATA/Maps",
                                                u"/../up"};
constexpr std::u16string_view kFiles[] = {u"a.txt", u"level3.txt", u"A.TXT", u"x", u".."};
constexpr std::size_t kNamed = std::size(kDirectories);

struct ModelEntry {
    vrk::EntryFields fields;
    std::string data;
    bool fits = true;
};

struct ModelSide {
    std::vector<ModelEntry> entries;  // in table order
    std::string archive;
};

vrk::NameHash pickHash(std::uint8_t byte, bool directory) {
    const std::size_t which = byte % (kNamed + 1);
    if (which == kNamed) return 0x01000193u * (byte + 1u) + (directory ? 7 : 0);
    return directory ? vrk::directoryHash(kDirectories[which]) : vrk::fileNameHash(kFiles[which]);
}

ModelSide readSide(Reader& in) {
    ModelSide side;
    const std::size_t count = in.next() % 12;
    std::string area;
    const std::uint64_t dataStart = vrk::dataAreaStart(count);
    for (std::size_t i = 0; i < count; ++i) {
        ModelEntry entry;
        entry.fields.dirHash = pickHash(in.next(), true);
        entry.fields.nameHash = pickHash(in.next(), false);
        const std::uint8_t content = in.next();
        if (content == 0xFF) {
            entry.fields.offset = 0xFFFFFF00u;
            entry.fields.size = 4;
            entry.fits = false;
        } else if (content == 0xFE && !side.entries.empty() && side.entries.back().fits) {
            entry.fields.offset = side.entries.back().fields.offset;
            entry.fields.size = side.entries.back().fields.size;
            entry.data = side.entries.back().data;
        } else {
            entry.fields.offset = static_cast<std::uint32_t>(dataStart + area.size());
            for (std::size_t k = 0; k < content % 8u; ++k)
                entry.data.push_back(static_cast<char>(content / 8 + k));
            entry.fields.size = static_cast<std::uint32_t>(entry.data.size());
            area += entry.data;
        }
        side.entries.push_back(entry);
    }
    std::string archive(dataStart, '\0');
    vrk::store32be(reinterpret_cast<std::uint8_t*>(archive.data()), static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const vrk::EntryFields& f = side.entries[i].fields;
        const vrk::TableEntry stored = vrk::encodeTableEntry(f.offset, f.size, f.dirHash, f.nameHash);
        std::copy(stored.bytes.begin(), stored.bytes.end(),
                  archive.begin() + static_cast<std::ptrdiff_t>(vrk::dataAreaStart(i)));
    }
    side.archive = archive + area;
    return side;
}

const std::filesystem::path& scratchDirectory() {
    static const std::filesystem::path directory = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("vrk_diff_sides_fuzzer." + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    // Gone when the run ends (a crash leaves it, with the archives of the
    // input that made it). Registered once directory is made, so that it
    // runs before directory is destroyed.
    static const bool removedAtExit = [] {
        return std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        }) == 0;
    }();
    (void)removedAtExit;
    return directory;
}

std::u16string writeArchive(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = scratchDirectory() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out.flush()), "the scratch archive is written");
    return platform::decodeName(path.string());
}

std::uint64_t pairOf(const vrk::EntryFields& f) { return std::uint64_t{f.dirHash} << 32 | f.nameHash; }

// The last entry of each pair, by pair.
std::map<std::uint64_t, const ModelEntry*> lastOfEachPair(const ModelSide& side) {
    std::map<std::uint64_t, const ModelEntry*> last;
    for (const ModelEntry& entry : side.entries) last[pairOf(entry.fields)] = &entry;
    return last;
}

bool anySelects(const std::vector<pattern::PathPattern>& patterns, std::u16string_view path) {
    pattern::MatchScratch scratch;
    return std::any_of(patterns.begin(), patterns.end(), [&](const pattern::PathPattern& p) {
        return pattern::patternSelects(p, path, pattern::PathKind::File, scratch);
    });
}

void checkSide(const compare::Side& side, const ModelSide& model, const unpack::NameTable& names,
               const std::vector<pattern::PathPattern>& patterns) {
    const auto last = lastOfEachPair(model);
    require(side.entries.size() == last.size(), "a side holds one entry per pair");
    std::size_t i = 0;
    for (const auto& [pair, entry] : last) {
        const compare::SideEntry& got = side.entries[i++];
        require(got.pair == pair && got.offset == entry->fields.offset &&
                    got.size == entry->fields.size &&
                    &model.entries[got.order] == entry,
                "a side's entry is the last of its pair, in pair order");
        const bool chosen =
            patterns.empty() || anySelects(patterns, unpack::listedPathOf(names, entry->fields));
        require(got.chosen == chosen, "an entry is chosen exactly when a pattern selects its path");
    }
}

struct Expectation {
    std::map<std::uint64_t, Difference::Kind> marks;  // by pair
    std::uint64_t onlyFirst = 0, onlySecond = 0, inBoth = 0;
};

Expectation expectedOf(const compare::Side& first, const ModelSide& a, const compare::Side& second,
                       const ModelSide& b, const compare::CompareOptions& options) {
    const auto lastA = lastOfEachPair(a);
    const auto lastB = lastOfEachPair(b);
    const auto chosenIn = [](const compare::Side& side, std::uint64_t pair) {
        const auto found = std::find_if(side.entries.begin(), side.entries.end(),
                                        [&](const compare::SideEntry& e) { return e.pair == pair; });
        return found != side.entries.end() && found->chosen;
    };
    Expectation expected;
    std::map<std::uint64_t, int> pairs;
    for (const auto& [pair, entry] : lastA) pairs[pair] |= 1;
    for (const auto& [pair, entry] : lastB) pairs[pair] |= 2;
    for (const auto& [pair, where] : pairs) {
        if (!chosenIn(first, pair) && !chosenIn(second, pair)) continue;
        if (where == 1) {
            ++expected.onlyFirst;
            if (!options.leaveOutOnlyFirst) expected.marks[pair] = Difference::Kind::Removed;
        } else if (where == 2) {
            ++expected.onlySecond;
            if (!options.leaveOutOnlySecond) expected.marks[pair] = Difference::Kind::Added;
        } else {
            ++expected.inBoth;
            if (lastA.at(pair)->data != lastB.at(pair)->data)
                expected.marks[pair] = Difference::Kind::Modified;
        }
    }
    return expected;
}

void checkComparison(const compare::Side& first, const compare::Side& second,
                     const Expectation& expected, const compare::CompareOptions& options) {
    auto kept = compare::compareSides(first, second, options);
    require(kept.ok(), "archives within their bounds compare");
    compare::Comparison& comparison = kept.value();
    require(comparison.onlyFirst == expected.onlyFirst &&
                comparison.onlySecond == expected.onlySecond && comparison.inBoth == expected.inBoth,
            "the chosen pairs are counted where they lie");
    require(comparison.differing == expected.marks.size() &&
                comparison.differences.size() == expected.marks.size(),
            "every difference is counted and kept once");
    std::map<std::uint64_t, Difference::Kind> reported;
    for (const Difference& difference : comparison.differences) {
        const compare::Side& side = difference.inSecond ? second : first;
        require(difference.entry < side.entries.size(), "a difference names an entry of its side");
        const std::uint64_t pair = side.entries[difference.entry].pair;
        require(reported.emplace(pair, difference.kind).second, "a pair is reported once");
        require(difference.kind != Difference::Kind::Added || difference.inSecond,
                "an added entry is shown from the second side");
        require(difference.kind != Difference::Kind::Removed || !difference.inSecond,
                "a removed entry is shown from the first side");
    }
    require(reported == expected.marks, "every pair gets the mark its sides call for");

    compare::CompareOptions counting = options;
    counting.keepDifferences = false;
    auto counted = compare::compareSides(first, second, counting);
    require(counted.ok() && counted.value().differing == comparison.differing &&
                counted.value().differences.empty(),
            "counting alone finds as many differences, so -q exits as the listing would");

    std::vector<Difference> sorted = comparison.differences;
    compare::sortByPath(sorted, first, second);
    require(sorted.size() == comparison.differences.size(), "sorting keeps every difference");
    std::map<std::uint64_t, Difference::Kind> afterSort;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const compare::Side& side = sorted[k].inSecond ? second : first;
        afterSort.emplace(side.entries[sorted[k].entry].pair, sorted[k].kind);
        if (k == 0) continue;
        const std::u16string before = compare::pathOf(first, second, sorted[k - 1]);
        const std::u16string here = compare::pathOf(first, second, sorted[k]);
        require(before < here || (before == here && sorted[k - 1].kind <= sorted[k].kind),
                "differences are sorted by path, then mark", here);
    }
    require(afterSort == reported, "sorting moves differences, changing none");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{{data, size}};
    const std::uint8_t flags = in.next();
    compare::CompareOptions options;
    options.leaveOutOnlyFirst = (flags & 1) != 0;
    options.leaveOutOnlySecond = (flags & 2) != 0;
    std::string list;
    for (std::size_t k = 0; k < kNamed; ++k)
        if (flags >> (2 + k) & 1)
            list += platform::encodeName(kDirectories[k]) + "\n" + platform::encodeName(kFiles[k]) + "\n";
    unpack::NameTable names;
    platform::TextFile listFile = platform::textFromBytes(list);
    unpack::readNameList(names, listFile);

    const ModelSide a = readSide(in);
    const ModelSide b = readSide(in);
    std::vector<std::u16string> texts;
    const std::string_view rest(reinterpret_cast<const char*>(data) + std::min(in.at, size),
                                size - std::min(in.at, size));
    for (std::size_t start = 0; start < rest.size() && texts.size() < 4;) {
        const std::size_t end = std::min(rest.find('\0', start), rest.size());
        texts.push_back(platform::decodeName(rest.substr(start, end - start)));
        start = end + 1;
    }
    pattern::Selection selection = pattern::selectionOf(texts, u"/");
    const std::vector<pattern::PathPattern> patterns = selection.patterns;

    const std::u16string pathA = writeArchive("a.vrk", a.archive);
    const std::u16string pathB = writeArchive("b.vrk", b.archive);
    auto openedA = unpack::openArchive(pathA);
    auto openedB = unpack::openArchive(pathB);
    require(openedA.ok() && openedB.ok(), "the archives written open");

    std::vector<ModelSide const*> models = {&a, &b};
    std::vector<compare::Side> sides;
    bool refused = false;
    for (std::size_t s = 0; s < 2 && !refused; ++s) {
        const unpack::ArchiveInput& archive = s == 0 ? openedA.value() : openedB.value();
        auto side = compare::archiveSide(archive, names, selection);
        const bool fits = std::all_of(models[s]->entries.begin(), models[s]->entries.end(),
                                      [](const ModelEntry& e) { return e.fits; });
        require(side.ok() == fits, "a side is refused exactly when an entry lies past its end");
        if (!side) {
            const std::string& line = side.error();
            require(line.find('\n') == std::string::npos &&
                        line.find(platform::displayText(archive.path)) != std::string::npos,
                    "a refused side is one line naming its archive");
            refused = true;
            break;
        }
        checkSide(side.value(), *models[s], names, patterns);
        sides.push_back(std::move(side.value()));
    }
    if (!refused) {
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            pattern::MatchScratch scratch;
            bool selectsSome = false;
            for (const ModelSide* model : models)
                for (const ModelEntry& entry : model->entries)
                    selectsSome = selectsSome ||
                                  pattern::patternSelects(patterns[k],
                                                          unpack::listedPathOf(names, entry.fields),
                                                          pattern::PathKind::File, scratch);
            require(selection.matched[k] == selectsSome,
                    "a pattern is marked exactly when it selects a path on either side");
        }
        const Expectation expected = expectedOf(sides[0], a, sides[1], b, options);
        checkComparison(sides[0], sides[1], expected, options);
    }
    unpack::closeArchive(openedA.value());
    unpack::closeArchive(openedB.value());
    return 0;
}
