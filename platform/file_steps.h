// Steps of a thread's work on its file in progress (markFileInProgress):
// marking it, creating it, writing it, closing or renaming it. When an
// interruption or a failed allocation ends the program, no thread may go on
// creating or writing while the files in progress are removed, or a file
// created or grown after its removal would stay behind. So the end lets no
// step begin once it has started (the thread stops there for good), waits
// for the steps under way, then removes the files and ends the program.
// A step holds no lock and allocates nothing.
#pragma once

#include "platform/platform.h"

namespace platform {

// Begins a step of the calling thread, or stops it for good when the
// program is ending. False, and no step, for a thread that has never
// marked a file.
bool beginFileStep();
void endFileStep();

// Whether file is the calling thread's file in progress, open.
bool isFileInProgress(File file);

// A step for the lifetime of the object; one on file only when file is the
// thread's file in progress (a write to standard output never waits).
struct FileStep {
    FileStep() : begun(beginFileStep()) {}
    explicit FileStep(File file) : begun(isFileInProgress(file) && beginFileStep()) {}
    ~FileStep() {
        if (begun) endFileStep();
    }
    FileStep(const FileStep&) = delete;
    FileStep& operator=(const FileStep&) = delete;
    bool begun;
};

// Within a step that created or opened file for writing under the given
// name: when that is the thread's file marked in progress, it is recorded
// as created, to be removed if the program ends before it is done. On
// POSIX the name is the system's, relative to directory (AT_FDCWD for a
// path); on Windows it is the wide path the file was opened by.
#ifdef _WIN32
void noteFileCreated(const wchar_t* path, File file);
#else
void noteFileCreated(int directory, const char* name, File file);
#endif
// Within the step that closes file: it is no longer open.
void noteFileClosed(File file);

}  // namespace platform
