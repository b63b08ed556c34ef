/*
 * Turns the name options into an ordered list of sources and opens an archive together with the
 * names they give. openNamedArchive opens the archive first, collects its hashes, then loads the
 * lists against them. Each failure is reported before nothing is returned, so callers need no
 * message of their own.
 */
#include "vrk/archive_names.h"

#include "vrk/command_line.h"

namespace vrkcli {

void addNameOptions(CommandParser& parser, NameOptions& options) {
    const OptionHandle lists =
        parser
            .addOption("--names", options.lists,
                       "read names from FILE; repeatable, the first line with a hash wins "
                       "(default: names.txt beside the archive)")
            .typeName("FILE");
    parser.addFlag("--no-names", options.none, "use no name list: every name is a hex name")
        .excludes(lists);
}

std::vector<unpack::NameListSource> nameListSources(std::u16string_view archivePath,
                                                   const NameOptions& options) {
    std::vector<unpack::NameListSource> sources;
    for (const std::string& list : options.lists) {
        const std::u16string listPath = argumentText(list);
        // The flag is false for a list the user named and true for the default one below.
        sources.push_back({listPath, listPath, false});
    }
    if (options.lists.empty() && !options.none) {
        const std::u16string beside = unpack::pathBeside(archivePath, u"names.txt");
        sources.push_back({beside, beside, true});
    }
    return sources;
}

std::optional<NamedArchive> openNamedArchive(std::u16string_view path, const NameOptions& options,
                                             report::Diagnostics& diagnostics) {
    auto opened = unpack::openArchive(path);
    if (!opened) {
        report::fail(diagnostics, unpack::describeFailure(path, opened.error()));
        return std::nullopt;
    }
    NamedArchive named{std::move(opened.value()), {}};
    const std::vector<unpack::NameListSource> sources = nameListSources(path, options);
    // With --no-names there are no sources: the name table stays empty and the hashes are not
    // collected.
    if (sources.empty()) return named;

    // The lists are read once the table is known, for the names it can use.
    auto wanted = unpack::hashesOfArchive(named.archive);
    bool loaded = wanted.ok();
    if (!wanted)
        report::fail(diagnostics, unpack::describeFailure(path, wanted.error()));
    else
        loaded = unpack::loadNameLists(named.names, sources, wanted.value(), diagnostics);
    if (!loaded) {
        // named owns the open archive by now, so it is closed here before being dropped; on
        // success closing it is left to the caller.
        unpack::closeArchive(named.archive);
        return std::nullopt;
    }
    return named;
}

}  // namespace vrkcli
