/*
 * Compiles a list of patterns and asks them about one path after another, keeping in matched, by
 * the same index, which have ever selected something.
 */
#include "pattern/selection.h"

namespace pattern {

Selection selectionOf(std::span<const std::u16string> texts, std::u16string_view separators) {
    Selection selection;
    for (const std::u16string& text : texts)
        selection.patterns.push_back(compilePattern(text, separators));
    selection.matched.assign(texts.size(), false);
    return selection;
}

bool selects(Selection& selection, std::u16string_view path, PathKind kind) {
    bool selected = false;
    for (std::size_t i = 0; i < selection.patterns.size(); ++i) {
        // Once the path is selected, only patterns yet to match anything
        // need asking.
        if (selected && selection.matched[i]) continue;
        // Two equal patterns are both marked by the first path they select, as the second is still
        // unmatched when its turn comes.
        if (patternSelects(selection.patterns[i], path, kind, selection.scratch)) {
            selection.matched[i] = true;
            selected = true;
        }
    }
    return selected;
}

}  // namespace pattern
