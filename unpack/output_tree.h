// The tree entries are extracted into. Directories are entered one below
// the other from the root, each from its parent's handle, and files are
// created fresh in place of whatever stood there, or only where nothing
// stood: a link inside the tree is never followed and no existing file is
// written into. Each directory is
// created once per run, and one that could not be made is remembered with
// the reason, so that every entry below it names the true cause.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "format/result.h"
#include "platform/platform.h"

namespace unpack {

using vrk::Result;

struct OutputFailure {
    // The directory that could not be made or entered (the whole path), or
    // empty when the file itself could not be created.
    std::u16string directory;
    platform::SysError error;
    bool fileKept = false;  // ExistingFiles::Keep: something stood at the file's path
};

// What becomes of whatever stands at a file's path (not a directory).
enum class ExistingFiles {
    Replace,
    Keep,
    // Kept too, but compared first: one that holds the entry's data is
    // as good as written, one that differs was likely edited.
    Compare,
};

struct OutputTree {
    std::u16string rootPath;
    ExistingFiles existing = ExistingFiles::Replace;
    std::optional<platform::Directory> root;  // opened with the first file
    std::optional<OutputFailure> rootFailure;  // remembered for every later entry
    // The directories of the last file's path, each opened from the one
    // before: entries mostly follow one another within a directory.
    std::vector<platform::Directory> chain;
    std::vector<std::u16string> chainNames;
    std::unordered_set<std::u16string> known;  // relative directories made or found
    std::unordered_map<std::u16string, platform::SysError> refused;  // and those that failed
};

OutputTree outputTreeAt(std::u16string rootPath, ExistingFiles existing = ExistingFiles::Replace);

// Creates the root with its parents and opens it, once per run; a failure
// is remembered and returned again.
Result<vrk::Ok, OutputFailure> openOutputRoot(OutputTree& tree);

struct OutputFile {
    platform::File file;
    std::u16string name;  // inside the directory it was created in
};

// "a/b" and "c.bin" of "a/b/c.bin"; "" and "c.bin" of "c.bin".
std::u16string_view directoryPartOf(std::u16string_view relativePath);
std::u16string_view namePartOf(std::u16string_view relativePath);

// Makes the directory of relativePath, with the directories above it, the
// tree's current directory; the root and its parents are created first.
Result<vrk::Ok, OutputFailure> enterDirectoryOf(OutputTree& tree, std::u16string_view relativePath);
const platform::Directory& currentOutputDirectory(const OutputTree& tree);

// Creates the file name in directory, marked as in progress: interrupted,
// the calling thread's file is removed. With ExistingFiles::Keep (or Compare), a
// name where something stands fails with fileKept set, and that is left as it
// is. Threads may create files in directories of one tree at once.
Result<OutputFile, OutputFailure> createFileInDirectory(const platform::Directory& directory,
                                                        std::u16string_view name,
                                                        ExistingFiles existing);
// Closes the file, and removes it when the entry failed; either way it is no
// longer in progress. Returns the close's outcome.
Result<vrk::Ok, platform::SysError> finishFileInDirectory(const platform::Directory& directory,
                                                          OutputFile& output, bool keep);

// Creates the file at relativePath ("a/b/c.bin") below the root, with the
// directories above it: enterDirectoryOf, then createFileInDirectory in the
// current directory.
Result<OutputFile, OutputFailure> createOutputFile(OutputTree& tree,
                                                   std::u16string_view relativePath);
// finishFileInDirectory in the tree's current directory.
Result<vrk::Ok, platform::SysError> finishOutputFile(OutputTree& tree, OutputFile& output,
                                                     bool keep);
void closeOutputTree(OutputTree& tree);

}  // namespace unpack
