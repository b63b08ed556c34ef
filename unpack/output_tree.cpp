/*
 * Makes the output root and the directories below it, and creates and finishes files in them. The
 * tree keeps a chain of open directories from the root down to the current one, so moving to the
 * next path reopens only what differs from the last. Directories that were made and those that
 * were refused are remembered by relative path for the whole run. Files are created by name within
 * an open directory, marked as in progress until they are finished. The tree's own functions work
 * on the current directory, so a file must be finished before another path is entered.
 */
#include "unpack/output_tree.h"

#include <algorithm>

#include "unpack/entry_target.h"

namespace unpack {

namespace {

using platform::SysError;
using vrk::Ok;

// The root must be open by now: with an empty chain it is dereferenced unchecked.
const platform::Directory& currentDirectory(const OutputTree& tree) {
    return tree.chain.empty() ? *tree.root : tree.chain.back();
}

// Creates path and every missing directory above it. When it still cannot
// be opened, the first directory on the way that could not be made says why
// better than the open does. A prefix that exists (a drive, a parent made by
// someone else) may refuse creation harmlessly.
Result<platform::Directory, OutputFailure> createRoot(std::u16string_view path) {
    std::optional<OutputFailure> firstFailure;
    // The search starts at 1 so that a leading separator does not end an empty prefix: /out/data
    // is tried as /out, then /out/data.
    for (std::size_t end = path.find_first_of(platform::kComponentSeparators, 1);;
         end = path.find_first_of(platform::kComponentSeparators, end + 1)) {
        const std::u16string_view prefix = path.substr(0, end);
        if (!prefix.empty()) {
            auto made = platform::createDirectory(prefix);
            // A refusal counts only if no directory can be identified at the prefix, and the first
            // such one is kept because the failures further down follow from it.
            if (!made && !firstFailure && !platform::identifyDirectory(prefix))
                firstFailure = OutputFailure{std::u16string(prefix), made.error(), false};
        }
        if (end == std::u16string_view::npos) break;
    }
    auto opened = platform::openDirectory(path);
    // The open decides: if it succeeds, failures noted on the way are dropped.
    if (opened) return opened.value();
    if (firstFailure) return *firstFailure;
    return OutputFailure{std::u16string(path), opened.error(), false};
}

void closeChainFrom(OutputTree& tree, std::size_t depth) {
    // The handles and their names are popped together, deepest first, since the two vectors must
    // stay in step.
    while (tree.chain.size() > depth) {
        platform::closeDirectory(tree.chain.back());
        tree.chain.pop_back();
        tree.chainNames.pop_back();
    }
}

// Makes the directory relativeDirectory ("" or "a/b") the current one,
// keeping what the chain shares with it open.
Result<Ok, OutputFailure> enterDirectory(OutputTree& tree, std::u16string_view relativeDirectory) {
    // With a/b open and a/c wanted, a is shared and depth becomes 1, b is closed, and c is opened
    // below a. A failure on the way returns with the chain ending at the last directory that did
    // open, which the next call can start from.
    std::size_t depth = 0;  // directories of the chain still on the way
    bool sharing = true;
    std::u16string relative;
    for (std::size_t start = 0, index = 0; !relativeDirectory.empty() &&
                                           start <= relativeDirectory.size();
         ++index) {
        // The last component has no slash after it; its end is then the size, and the next start
        // lies past it, which ends the loop.
        const std::size_t end = std::min(relativeDirectory.find(u'/', start), relativeDirectory.size());
        const std::u16string_view name = relativeDirectory.substr(start, end - start);
        start = end + 1;
        if (index > 0) relative += u'/';
        relative += name;
        if (sharing && depth < tree.chain.size() && tree.chainNames[depth] == name) {
            ++depth;
            continue;
        }
        // Done once, at the first name that differs; from there on nothing in the chain can match,
        // even if a deeper name happens to be the same.
        if (sharing) closeChainFrom(tree, depth);
        sharing = false;
        // A directory refused once is not tried again: every later path through it gets the same
        // error at once.
        if (auto refused = tree.refused.find(relative); refused != tree.refused.end())
            return OutputFailure{pathBelow(tree.rootPath, relative), refused->second, false};
        const bool known = tree.known.contains(relative);
        bool created = false;
        auto child = platform::openChildDirectory(currentDirectory(tree), name, !known, created);
        // Made earlier in this run but gone since: made again.
        if (!child && known && platform::isNotFound(child.error()))
            child = platform::openChildDirectory(currentDirectory(tree), name, true, created);
        if (!child) {
            tree.refused.emplace(relative, child.error());
            return OutputFailure{pathBelow(tree.rootPath, relative), child.error(), false};
        }
        if (!known) tree.known.insert(relative);
        tree.chain.push_back(child.value());
        tree.chainNames.emplace_back(name);
        ++depth;
    }
    // Needed when the wanted directory lies above the current one: going from a/b to a finds only
    // shared names, so b is still open here.
    closeChainFrom(tree, depth);
    return Ok{};
}

}  // namespace

OutputTree outputTreeAt(std::u16string rootPath, ExistingFiles existing) {
    OutputTree tree;
    tree.rootPath = std::move(rootPath);
    tree.existing = existing;
    return tree;
}

Result<Ok, OutputFailure> openOutputRoot(OutputTree& tree) {
    // Can be called before each file: the root is opened once, and a failure is remembered and
    // returned again without another try.
    if (tree.root) return Ok{};
    if (tree.rootFailure) return *tree.rootFailure;
    auto root = createRoot(tree.rootPath);
    if (!root) {
        tree.rootFailure = root.error();
        return root.error();
    }
    tree.root = root.value();
    return Ok{};
}

std::u16string_view directoryPartOf(std::u16string_view relativePath) {
    const std::size_t lastSlash = relativePath.rfind(u'/');
    return lastSlash == std::u16string_view::npos ? std::u16string_view()
                                                   : relativePath.substr(0, lastSlash);
}

std::u16string_view namePartOf(std::u16string_view relativePath) {
    const std::size_t lastSlash = relativePath.rfind(u'/');
    return relativePath.substr(lastSlash == std::u16string_view::npos ? 0 : lastSlash + 1);
}

Result<Ok, OutputFailure> enterDirectoryOf(OutputTree& tree, std::u16string_view relativePath) {
    if (auto root = openOutputRoot(tree); !root) return root.error();
    return enterDirectory(tree, directoryPartOf(relativePath));
}

const platform::Directory& currentOutputDirectory(const OutputTree& tree) {
    return currentDirectory(tree);
}

Result<OutputFile, OutputFailure> createFileInDirectory(const platform::Directory& directory,
                                                        std::u16string_view name,
                                                        ExistingFiles existing) {
    OutputFile output;
    output.name = name;
    // Marked before it exists: the platform records its creation in the
    // same step, so an interruption removes it once it exists and never
    // what stood there before (which Keep and Compare keep).
    platform::markFileInProgress(directory, output.name, platform::File{});
    // For Keep and Compare the creation itself refuses a name that is taken, so no separate check
    // beforehand can go stale. The failure then tells an existing file apart from other errors.
    if (existing != ExistingFiles::Replace) {
        auto file = platform::createFileIn(directory, output.name);
        if (!file) {
            platform::clearFileInProgress();
            // The path stays empty, as only the directory's handle and the name are known here.
            return OutputFailure{u"", file.error(), platform::alreadyExists(file.error())};
        }
        output.file = file.value();
    } else {
        auto file = platform::replaceFile(directory, output.name);
        if (!file) {
            platform::clearFileInProgress();
            return OutputFailure{u"", file.error(), false};
        }
        output.file = file.value();
    }
    // Marked again now that there is an open file to go with the name.
    platform::markFileInProgress(directory, output.name, output.file);
    return output;
}

Result<Ok, SysError> finishFileInDirectory(const platform::Directory& directory,
                                           OutputFile& output, bool keep) {
    auto closed = platform::closeFile(output.file);
    // A failed close may mean that data did not reach the disk, so the file is removed then even
    // if it was to be kept. The mark is cleared only after this, so that an interruption in
    // between still finds it.
    if (!keep || !closed) platform::removeFileIn(directory, output.name);
    platform::clearFileInProgress();
    return closed;
}

Result<OutputFile, OutputFailure> createOutputFile(OutputTree& tree,
                                                   std::u16string_view relativePath) {
    if (auto entered = enterDirectoryOf(tree, relativePath); !entered) return entered.error();
    return createFileInDirectory(currentDirectory(tree), namePartOf(relativePath), tree.existing);
}

Result<Ok, SysError> finishOutputFile(OutputTree& tree, OutputFile& output, bool keep) {
    // The output holds only a name, which is looked up in the current directory. Entering another
    // one after createOutputFile would aim the removal at the wrong place.
    return finishFileInDirectory(currentDirectory(tree), output, keep);
}

void closeOutputTree(OutputTree& tree) {
    // The directories below are closed before the root they were opened from. Resetting the root
    // makes a second call do nothing.
    closeChainFrom(tree, 0);
    if (tree.root) platform::closeDirectory(*tree.root);
    tree.root.reset();
}

}  // namespace unpack
