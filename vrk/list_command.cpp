// vrk list ARCHIVE [PATTERN...]: one line per entry in table order (with
// patterns, per entry they select), the path extract would write it to; -l
// adds the table's fields, --json gives all of it to programs.
#include <nlohmann/json.hpp>

#include <optional>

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
    if (auto name = unpack::findName(names, hash)) return platform::encodeName(*name);
    return nullptr;
}

std::string jsonLine(const NameTable& names, std::uint32_t index, const vrk::EntryFields& entry,
                     std::u16string_view path) {
    const nlohmann::ordered_json object = {
        {"index", index},
        {"offset", entry.offset},
        {"size", entry.size},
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
    return resolve(names, hash, false).refusal == unpack::Refusal::None &&
           unpack::findName(names, hash).has_value();
}

// How many distinct directory and file-name hashes the listed entries hold
// and how many of them are named. Past what memory holds, the table is read
// again.
vrk::Result<std::string, unpack::ArchiveFailure> namedSummary(const NameTable& names,
                                                              const unpack::ArchiveInput& archive,
                                                              pattern::Selection& selection,
                                                              check::TableHashes& hashes) {
    std::optional<unpack::ArchiveFailure> failure;
    const auto readTable = [&](auto onEntry) {
        auto read =
            unpack::forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
                if (choosesEntry(selection, names, entry)) onEntry(entry);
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
    if (failure) return *failure;
    return "named " + std::to_string(namedDirectories) + " of " + std::to_string(directories) +
           " directories and " + std::to_string(namedFiles) + " of " + std::to_string(files) +
           " file names";
}

}  // namespace

int runList(const Invocation& invocation) {
    CommandParser parser(invocation);
    std::string archivePath;
    std::vector<std::string> patterns;
    bool longForm = false, json = false;
    NameOptions nameOptions;
    parser.addOption("ARCHIVE", archivePath, "the archive to list").required().typeName("");
    addPatternArguments(parser, patterns,
                        "list only the entries whose listed path a pattern selects, as "
                        "extract chooses them");
    OptionHandle longFlag = parser.addFlag(
        "-l,--long", longForm, "index, offset, size, directory hash, name hash and path");
    parser.addFlag("--json", json, "a JSON array of one object per entry").excludes(longFlag);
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
    if (form == ListForm::Json) put(out, "[");
    auto listed = unpack::forEachEntry(named->archive, [&](std::uint32_t index,
                                                           const vrk::EntryFields& entry) {
        const std::u16string path = unpack::listedPathOf(names, entry);
        if (!choosesPath(selection, path)) return true;
        const bool first = !anyListed;
        anyListed = true;
        switch (form) {
            case ListForm::Paths: break;
            case ListForm::Long:
                put(out, std::to_string(index) + "  " + std::to_string(entry.offset) + "  " +
                             std::to_string(entry.size) + "  " + vrk::hexNameText(entry.dirHash) + "  " +
                             vrk::hexNameText(entry.nameHash) + "  ");
                check::addEntryHashes(hashes, entry);
                break;
            case ListForm::Json:
                put(out, first ? "\n" : ",\n");
                put(out, jsonLine(names, index, entry, path));
                return !outputFailed(out);
        }
        put(out, platform::displayText(path));
        put(out, "\n");
        return !outputFailed(out);
    });
    if (form == ListForm::Json) put(out, anyListed ? "\n]\n" : "]\n");
    finishOutput(out, diagnostics);
    if (listed && form == ListForm::Long && !outputFailed(out)) {
        auto summary = namedSummary(names, named->archive, selection, hashes);
        if (summary) report::note(diagnostics, summary.value());
        else listed = summary.error();
    }
    if (!listed) report::fail(diagnostics, unpack::describeFailure(named->archive.path, listed.error()));
    else if (!outputFailed(out))
        reportUnmatchedPatterns(selection, listedPathsOf(named->archive, names), diagnostics);
    unpack::closeArchive(named->archive);
    return diagnostics.failed ? 1 : 0;
}

}  // namespace vrkcli
