// vrk list ARCHIVE [PATTERN...]: one line per entry in table order (with
// patterns, per entry they select), the path extract would write it to; -l
// adds the table's fields and the type of each entry's data in aligned
// columns, --json gives all of it to programs.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>

#include "content/content_type.h"

#include "check/distinct_hashes.h"
#include "platform/name_codec.h"
#include "platform/platform.h"
#include "unpack/entry_target.h"
#include "vrk/archive_names.h"
#include "vrk/command.h"
#include "vrk/command_line.h"
#include "vrk/command_parser.h"
#include "vrk/entry_patterns.h"
#include "vrk/output_buffer.h"

namespace vrkcli {

namespace {

using unpack::NameTable;

enum class ListForm { Paths, Long, Json };

// The listed text for hash as UTF-8, or null.
nlohmann::ordered_json listedText(const NameTable& names, vrk::NameHash hash) {
    // A hash without a listed name becomes a JSON null, so programs can tell it from a name that
    // is the empty text.
    if (auto name = unpack::findName(names, hash)) return platform::encodeName(*name);
    return nullptr;
}

// The type of the entry's data, from its first bytes; nothing when the
// archive does not hold them.
std::optional<const content::ContentType*> entryType(const unpack::ArchiveInput& archive,
                                                     const vrk::EntryFields& entry) {
    // Tested before any read: an entry that points past the file's end gets no type at all, rather
    // than one guessed from whatever part is there.
    if (!vrk::entryDataFits(entry, archive.fileBytes)) return std::nullopt;
    if (entry.size == 0) return content::classify({}, 0);
    std::array<std::uint8_t, content::kSignatureBytes> head{};
    // An entry shorter than the signature buffer is read only to its own end, so bytes of a
    // neighbouring entry never reach classify.
    const std::size_t wanted = std::min<std::uint64_t>(entry.size, head.size());
    auto read = platform::readAt(archive.file, entry.offset,
                                 std::as_writable_bytes(std::span(head).first(wanted)));
    // A short read counts as missing data too: the tail of head would still hold zeros, and
    // classify would take them for the entry's own bytes.
    if (!read || read.value() != wanted) return std::nullopt;
    return content::classify(std::span(head).first(wanted), entry.size);
}

// What -l's type column shows: "-" where the data are not there.
std::string_view typeText(std::optional<const content::ContentType*> type) {
    // Only the optional tells that data are missing; the pointer inside goes to typeName just as
    // classify returned it.
    return type ? content::typeName(*type) : std::string_view("-");
}

std::string jsonLine(const NameTable& names, std::uint32_t index, const vrk::EntryFields& entry,
                     std::u16string_view path, std::optional<const content::ContentType*> type) {
    // ordered_json keeps the keys in the order written here, and the indent of -1 below puts the
    // object on one line, so the array runList writes has one entry per line.
    const nlohmann::ordered_json object = {
        {"index", index},
        {"offset", entry.offset},
        {"size", entry.size},
        {"type", type ? nlohmann::ordered_json(std::string(content::typeName(*type)))
                      : nlohmann::ordered_json(nullptr)},
        {"dirHash", vrk::hexNameText(entry.dirHash)},
        {"nameHash", vrk::hexNameText(entry.nameHash)},
        {"dir", listedText(names, entry.dirHash)},
        {"name", listedText(names, entry.nameHash)},
        {"path", platform::encodeName(path)},
    };
    // Bytes that are not UTF-8 (names in another encoding) become U+FFFD
    // rather than failing the dump.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Whether a hash has a listed name that paths use.
template <class Resolve>
bool namedInPaths(const NameTable& names, vrk::NameHash hash, Resolve resolve) {
    // A hash whose listed name is refused counts as unnamed although the lists hold it, since
    // paths do not use that name.
    return resolve(names, hash, false).refusal == unpack::Refusal::None &&
           unpack::findName(names, hash).has_value();
}

// How many distinct directory and file-name hashes the listed entries hold
// and how many of them are named. Past what memory holds, the table is read
// again.
vrk::Result<std::string, unpack::ArchiveFailure> namedSummary(const NameTable& names,
                                                              const unpack::ArchiveInput& archive,
                                                              pattern::Selection& selection,
                                                              bool unnamedOnly,
                                                              check::TableHashes& hashes) {
    // readTable can answer forEachDistinct only with true or false, so the error itself is kept
    // here until the counting is over.
    std::optional<unpack::ArchiveFailure> failure;
    const auto readTable = [&](auto onEntry) {
        auto read =
            unpack::forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
                // The same choice of entries as the listing's; without it a second reading of the
                // table would count hashes of entries that were not listed.
                if (choosesUnnamed(unnamedOnly, names, entry) &&
                    choosesEntry(selection, names, entry))
                    onEntry(entry);
                return true;
            });
        if (!read) failure = read.error();
        return read.ok();
    };
    std::size_t directories = 0, namedDirectories = 0, files = 0, namedFiles = 0;
    check::forEachDistinct(
        hashes, readTable,
        [&](vrk::NameHash hash) {
            ++directories;
            namedDirectories += namedInPaths(names, hash, unpack::resolveDirectoryName);
        },
        [&](vrk::NameHash hash) {
            ++files;
            namedFiles += namedInPaths(names, hash, unpack::resolveFileName);
        });
    // Checked before the totals are used, since after a failed read they cover only part of the
    // table. Otherwise 3 named of 4 directories and 10 named of 12 files give "named 3 of 4
    // directories and 10 of 12 file names".
    if (failure) return *failure;
    return "named " + std::to_string(namedDirectories) + " of " + std::to_string(directories) +
           " directories and " + std::to_string(namedFiles) + " of " + std::to_string(files) +
           " file names";
}

// -l's columns: as wide as their widest value among the listed entries.
// The types found on the way are kept, one byte per entry (0: no data),
// so that the entries' data are read once.
struct LongColumns {
    // Widths are counted in characters of the printed value and start at 1, which is also the
    // width of the "-" shown for missing data.
    std::size_t index = 1, offset = 1, size = 1, type = 1;
    std::vector<const content::ContentType*> kinds;  // kinds[k - 1] for type k
    std::vector<std::uint8_t> types;
};

// Numbers the kinds in the order they turn up: the first kind met gets 1, the next new one 2, a
// repeat of the first gets 1 again, and missing data 0. One byte leaves room for 255 kinds beside
// the 0.
std::uint8_t typeCode(LongColumns& columns, std::optional<const content::ContentType*> type) {
    if (!type) return 0;
    auto found = std::find(columns.kinds.begin(), columns.kinds.end(), *type);
    // insert returns an iterator into the vector as it is after growing, so the subtraction below
    // holds even if the elements moved.
    if (found == columns.kinds.end()) found = columns.kinds.insert(found, *type);
    return static_cast<std::uint8_t>(found - columns.kinds.begin() + 1);
}

// The inverse of typeCode: 0 must be sorted out first, because code - 1 would index before the
// first kind.
std::string_view typeOfCode(const LongColumns& columns, std::uint8_t code) {
    return code == 0 ? typeText(std::nullopt) : typeText(columns.kinds[code - 1]);
}

// Call it once per listed entry, in listing order: the code goes to that entry's position among
// the listed ones, not to its table index. Widths only grow, so sizes 5 and 1200 leave the size
// column 4 wide.
void measure(LongColumns& columns, std::uint32_t index, const vrk::EntryFields& entry,
             std::uint8_t code) {
    columns.index = std::max(columns.index, std::to_string(index).size());
    columns.offset = std::max(columns.offset, std::to_string(entry.offset).size());
    columns.size = std::max(columns.size, std::to_string(entry.size).size());
    columns.type = std::max(columns.type, typeOfCode(columns, code).size());
    columns.types.push_back(code);
}

// Puts numbers flush right: "7" in a width of 3 gets two spaces before it. The comparison keeps
// the unsigned subtraction from wrapping, and text wider than the column is left whole.
std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string padRight(std::string_view text, std::size_t width) {
    std::string padded(text);
    if (padded.size() < width) padded.append(width - padded.size(), ' ');
    return padded;
}

// Ends in the two spaces that part the name hash from the path; runList adds the path itself, last
// and unpadded, since nothing has to line up after it.
std::string longLine(const LongColumns& columns, std::uint32_t index, const vrk::EntryFields& entry,
                     std::uint8_t code) {
    return padLeft(std::to_string(index), columns.index) + "  " +
           padLeft(std::to_string(entry.offset), columns.offset) + "  " +
           padLeft(std::to_string(entry.size), columns.size) + "  " +
           padRight(typeOfCode(columns, code), columns.type) + "  " +
           vrk::hexNameText(entry.dirHash) + "  " + vrk::hexNameText(entry.nameHash) + "  ";
}

}  // namespace

// Reads the table once for paths and JSON. With -l a first pass measures the columns and keeps the
// types, a second prints, and the count of names follows. Read failures of the passes meet in
// `listed` and are reported at one place near the end; the exit status comes from diagnostics.
int runList(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::string archivePath;
    std::vector<std::string> patterns;
    bool longForm = false, json = false, unnamed = false;
    NameOptions nameOptions;
    parser.addOption("ARCHIVE", archivePath, "the archive to list").required().typeName("");
    addPatternArguments(parser, patterns,
                        "list only the entries whose listed path a pattern selects, as "
                        "extract chooses them");
    OptionHandle longFlag = parser.addFlag(
        "-l,--long", longForm,
        "index, offset, size, type of data, directory hash, name hash and path, aligned");
    // Since the parser refuses --json together with -l, the order of the tests that choose the
    // form below decides nothing.
    parser.addFlag("--json", json, "a JSON array of one object per entry").excludes(longFlag);
    parser.addFlag("--unnamed", unnamed,
                   "list only entries whose path shows a hex name (with patterns: those of them a "
                   "pattern selects)");
    addNameOptions(parser, nameOptions);
    if (auto ended = parser.parse()) return *ended;
    const ListForm form = json ? ListForm::Json : longForm ? ListForm::Long : ListForm::Paths;

    report::Diagnostics diagnostics{"vrk"};
    auto named = openNamedArchive(argumentText(archivePath), nameOptions, diagnostics);
    if (!named) return 1;
    const NameTable& names = named->names;
    pattern::Selection selection = entrySelectionOf(patterns);

    OutputBuffer out;
    check::TableHashes hashes;  // for -l's count of names
    bool anyListed = false;
    // Both passes must choose by this one test, or the types kept by the first would be handed to
    // the wrong lines of the second.
    const auto chooses = [&](const vrk::EntryFields& entry, const std::u16string& path) {
        return choosesUnnamed(unnamed, names, entry) && choosesPath(selection, path);
    };
    LongColumns columns;
    // Starts out as success, so the forms that need no measuring go straight on to the listing
    // pass.
    vrk::Result<vrk::Ok, unpack::ArchiveFailure> listed = vrk::Ok{};
    if (form == ListForm::Long)  // the widths first
        listed = unpack::forEachEntry(named->archive, [&](std::uint32_t index,
                                                          const vrk::EntryFields& entry) {
            if (!chooses(entry, unpack::listedPathOf(names, entry))) return true;
            measure(columns, index, entry, typeCode(columns, entryType(named->archive, entry)));
            check::addEntryHashes(hashes, entry);
            return true;
        });
    std::size_t longListed = 0;
    if (form == ListForm::Json) put(out, "[");
    const auto listEntry = [&](std::uint32_t index, const vrk::EntryFields& entry) {
        const std::u16string path = unpack::listedPathOf(names, entry);
        if (!chooses(entry, path)) return true;
        // Taken before anyListed is set, because it decides between the opening line break and the
        // comma. Two entries give "[", a line for each with a comma between them, then "]" on its
        // own line; no entry gives "[]".
        const bool first = !anyListed;
        anyListed = true;
        switch (form) {
            case ListForm::Paths: break;
            case ListForm::Long: {
                // The archive changed since it was measured: the rest waits.
                if (longListed == columns.types.size()) return false;
                // Codes are taken in the order measure stored them, one per listed entry, so
                // longListed counts printed lines and not table positions.
                put(out, longLine(columns, index, entry, columns.types[longListed++]));
                break;
            }
            case ListForm::Json:
                put(out, first ? "\n" : ",\n");
                put(out, jsonLine(names, index, entry, path, entryType(named->archive, entry)));
                // Leaves here because the object already holds the path; the other two forms break
                // out of the switch and share the path printing after it.
                return !outputFailed(out);
        }
        put(out, platform::displayText(path));
        put(out, "\n");
        return !outputFailed(out);
    };
    if (listed) listed = unpack::forEachEntry(named->archive, listEntry);
    // Written after a failed read as well, so that the entries already put out still form a
    // complete array.
    if (form == ListForm::Json) put(out, anyListed ? "\n]\n" : "]\n");
    // Ends the listing before the summary and any complaints are reported, so those come after the
    // lines they speak of.
    finishOutput(out, diagnostics);
    // Skipped after a failed listing or write, when a count would describe lines the user did not
    // get. A failure while counting goes into `listed` and is reported like one of the listing.
    if (listed && form == ListForm::Long && !outputFailed(out)) {
        auto summary = namedSummary(names, named->archive, selection, unnamed, hashes);
        if (summary) report::note(diagnostics, summary.value());
        else listed = summary.error();
    }
    // Unmatched patterns are reported only after a full listing: when the read stopped early, a
    // pattern could look unmatched just because its entry was not reached.
    if (!listed) report::fail(diagnostics, unpack::describeFailure(named->archive.path, listed.error()));
    else if (!outputFailed(out))
        reportUnmatchedPatterns(selection, listedPathsOf(named->archive, names, unnamed), diagnostics);
    // Comes last because the summary and the check for unmatched patterns are still given the
    // archive.
    unpack::closeArchive(named->archive);
    return diagnostics.failed ? 1 : 0;
}

}  // namespace vrkcli
