/*
 * Judges files by their names alone, without opening them. The two warning functions look over a
 * tree already walked and report at most one note each, however many files match; isEditorLeftover
 * also serves the walk itself, which can leave such files out beforehand.
 */
#include "pack/tree_warnings.h"

#include "platform/platform.h"

namespace pack {

namespace {

std::u16string_view fileNameOf(std::u16string_view path) {
    return path.substr(path.rfind(u'/') + 1);  // npos + 1: all of it
}

}  // namespace

void warnOfFlatNames(const SourceTree& tree, std::u16string_view root, std::string_view remedy,
                     report::Diagnostics& diagnostics) {
    for (const SourceFile& file : tree.files) {
        const std::u16string_view relative = pathBelowRoot(file, root);
        const bool inRoot = relative.find(u'/') == std::u16string_view::npos;
        // "data%maps%a.bin" in the root is reported, while "maps/a%b.bin" is not, as its directory
        // was kept.
        if (!inRoot || relative.find(u'%') == std::u16string_view::npos) continue;
        report::note(diagnostics, "warning: " + platform::displayText(file.path) +
                                      " looks extracted flat: a file directly in the tree packs "
                                      "under the hashes of its own name, not of the entry it came "
                                      "from; " +
                                      std::string(remedy));
        return;
    }
}

bool isEditorLeftover(std::u16string_view name) {
    const auto wrapped = [&](std::u16string_view front, std::u16string_view back) {
        // The name must be longer than both ends together, so that they cannot overlap: "#" alone
        // would otherwise match as its own front and back, and ".swp" as a swap file of nothing.
        return name.size() > front.size() + back.size() && name.starts_with(front) &&
               name.ends_with(back);
    };
    return wrapped(u"", u"~") || wrapped(u".", u".swp") || wrapped(u"#", u"#") || wrapped(u".#", u"");
}

void warnOfEditorLeftovers(const SourceTree& tree, const std::vector<std::size_t>* files,
                           std::string_view remedy, report::Diagnostics& diagnostics) {
    std::size_t count = 0;
    const SourceFile* first = nullptr;
    const auto look = [&](const SourceFile& file) {
        if (!isEditorLeftover(fileNameOf(file.path))) return;
        if (!first) first = &file;
        ++count;
    };
    // Null and empty differ: an empty list looks at no file and so gives no warning. Positions
    // must be within tree.files, and the file named first is the first in the list's order.
    if (files) {
        for (const std::size_t file : *files) look(tree.files[file]);
    } else {
        for (const SourceFile& file : tree.files) look(file);
    }
    if (!first) return;
    const std::string path = platform::displayText(first->path);
    report::note(diagnostics, "warning: added " +
                                  (count == 1 ? path + ", which looks like an editor's leftover"
                                              : std::to_string(count) +
                                                    " files that look like editors' leftovers, " +
                                                    path + " first") +
                                  "; " + std::string(remedy));
}

}  // namespace pack
