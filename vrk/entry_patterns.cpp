#include "vrk/entry_patterns.h"

#include "platform/platform.h"
#include "unpack/entry_target.h"
#include "vrk/command_line.h"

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

void reportUnmatchedPatterns(const pattern::Selection& selection, report::Diagnostics& diagnostics) {
    for (std::size_t i = 0; i < selection.patterns.size(); ++i)
        if (!selection.matched[i])
            report::fail(diagnostics,
                         platform::displayText(selection.patterns[i].text) + ": no entry matches");
}

}  // namespace vrkcli
