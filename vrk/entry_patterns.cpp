/*
 * Turns the pattern arguments into a selection, tests entries against it and, once the entries are
 * done, names the patterns that chose nothing. The selection is the shared state: the tests pass
 * it on to be changed, and the report reads its matched flags, so the report must come after the
 * last test. An empty selection chooses every entry.
 */
#include "vrk/entry_patterns.h"

#include "platform/platform.h"
#include "unpack/entry_target.h"
#include "vrk/command_line.h"
#include "vrk/suggestion.h"

namespace vrkcli {

OptionHandle addPatternArguments(CommandParser& parser, std::vector<std::string>& patterns,
                                 std::string description) {
    return parser.addOption("PATTERN", patterns, std::move(description)).typeName("");
}

pattern::Selection entrySelectionOf(const std::vector<std::string>& arguments) {
    std::vector<std::u16string> texts;
    texts.reserve(arguments.size());
    for (const std::string& argument : arguments) texts.push_back(argumentText(argument));
    return pattern::selectionOf(texts, platform::kComponentSeparators);
}

bool choosesEntry(pattern::Selection& selection, const unpack::NameTable& names,
                  const vrk::EntryFields& entry) {
    return selection.patterns.empty() ||
           pattern::selects(selection, unpack::listedPathOf(names, entry), pattern::PathKind::File);
}

bool choosesPath(pattern::Selection& selection, std::u16string_view listedPath) {
    return selection.patterns.empty() ||
           pattern::selects(selection, listedPath, pattern::PathKind::File);
}

bool choosesUnnamed(bool unnamedOnly, const unpack::NameTable& names, const vrk::EntryFields& entry) {
    // Without the flag the names are not looked at and every entry passes.
    return !unnamedOnly || !unpack::isWhollyNamed(names, entry);
}

PathWalk listedPathsOf(const unpack::ArchiveInput& archive, const unpack::NameTable& names,
                       bool unnamedOnly) {
    // The walk keeps references to the archive and the names, so both must outlive it and the
    // archive must still be open when it runs; only the flag is copied.
    return [&archive, &names, unnamedOnly](const PathVisitor& visit) {
        // A table that cannot be read was reported where it failed first.
        (void)unpack::forEachEntry(archive, [&](std::uint32_t, const vrk::EntryFields& entry) {
            if (choosesUnnamed(unnamedOnly, names, entry)) visit(unpack::listedPathOf(names, entry));
            return true;
        });
    };
}

void reportUnmatchedPatterns(const pattern::Selection& selection, const PathWalk& paths,
                             report::Diagnostics& diagnostics) {
    std::vector<PatternHint> hints;
    // The matched flags run parallel to the patterns: with flags true, false, true only the second
    // pattern gets a hint.
    for (std::size_t i = 0; i < selection.patterns.size(); ++i)
        if (!selection.matched[i]) hints.push_back(patternHintFor(selection.patterns[i]));
    if (hints.empty()) return;
    pattern::MatchScratch matchScratch;
    pattern::NearScratch nearScratch;
    // Every path is offered to every hint, and the two scratch objects are reused throughout.
    paths([&](std::u16string_view path) {
        for (PatternHint& hint : hints) offerPath(hint, path, matchScratch, nearScratch);
    });
    for (const PatternHint& hint : hints) {
        if (hint.pattern.text.empty())
            report::fail(diagnostics, "'': no entry matches: the empty pattern selects nothing");
        else
            report::fail(diagnostics, platform::displayText(hint.pattern.text) +
                                          ": no entry matches" + hintText(hint));
    }
}

}  // namespace vrkcli
