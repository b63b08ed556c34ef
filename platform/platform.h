// The operating system as the programs see it: UTF-16 arguments and paths,
// byte-stream files, directory listing and creation, the code page of the
// name list, and the console. One implementation per platform; nothing
// outside platform/ includes an OS header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/result.h"

// Each program defines this; the platform's entry point calls it with the
// arguments as UTF-16, the program's path first, and exits with its result.
int programMain(std::span<const std::u16string> args);

namespace platform {

using vrk::Ok;
using vrk::Result;

// A failed system call: the system's error number, or one of the codes
// below for conditions the system does not name itself.
struct SysError {
    int code = 0;
};
inline constexpr int kNotRegularFile = -1;
inline constexpr int kEmbeddedNul = -2;
// A symbolic link (on Windows, any reparse point) where a directory or a
// file of an output tree was expected: not followed.
inline constexpr int kIsLink = -3;
// A name a directory cannot hold: empty, ".", "..", or holding a separator.
inline constexpr int kUnusableName = -4;
// Something a file cannot be written to by name: a socket, a block device.
inline constexpr int kNotWritable = -5;
// A directory where a file was looked for.
inline constexpr int kIsDirectory = -6;

// Identifies a file or directory on its device, to recognise a cycle of
// links or two names of one file. known is false where the platform gives
// no such identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The system's text for an error, for messages.
std::string describe(SysError error);

// The units that split a listed name into components when checking for
// "..": the separators the file system itself honours.
#ifdef _WIN32
inline constexpr std::u16string_view kComponentSeparators = u"/\\";
#else
inline constexpr std::u16string_view kComponentSeparators = u"/";
#endif

// Where the name list lies for a program started under programPath.
std::u16string nameListPath(std::u16string_view programPath);

// The name list's code page to UTF-16, into text, whose storage a caller
// converting line after line reuses.
void widenNameListText(std::string_view bytes, std::u16string& text);
// UTF-16 to the name list's code page, appended to bytes. False, with
// nothing appended, when the code page cannot spell the text exactly.
bool narrowNameListText(std::u16string_view text, std::string& bytes);

// UTF-16 text for a message line in which a hostile name can neither move
// the terminal nor reorder the line: C0 and C1 controls and DEL are shown as
// \xNN (C1 as \u{NNNN}), bytes that are not UTF-8 (U+DC80 + byte) as \xNN,
// bidirectional controls and other lone surrogates as \u{NNNN}.
std::string displayText(std::u16string_view text);

// ---- console ----
// Standard output fails like any file (a full disk, a closed pipe), and
// what it carries is the command's result: its writes are checked.
Result<Ok, SysError> writeStdout(std::string_view text);
// Whether a write failed because the reading end of a pipe was closed:
// the reader wants no more, which ends a program quietly.
bool isBrokenPipe(SysError error);
void writeStderr(std::string_view text);
// Writes one line; the newline is added.
void writeStderrLine(std::string_view line);
bool standardErrorIsTerminal();

// ---- byte-stream files ----
struct File {
    std::intptr_t native = -1;
    bool isOpen() const { return native != -1; }
};

Result<File, SysError> openForRead(std::u16string_view path);
// The same for a regular file only: a directory has no bytes to read, and a
// FIFO or device could block or never end (kNotRegularFile).
Result<File, SysError> openRegularForRead(std::u16string_view path);
// Creates the file or truncates an existing one.
Result<File, SysError> createForWrite(std::u16string_view path);
// Creates the file; fails when anything already exists under path.
Result<File, SysError> createNew(std::u16string_view path);
// The size of an open regular file; kNotRegularFile for anything else.
Result<std::uint64_t, SysError> regularFileSize(File file);
// Reads up to buffer.size() bytes from offset, looping over short reads;
// fewer bytes only at the end of the file. Threads may read one file at
// once.
Result<std::size_t, SysError> readAt(File file, std::uint64_t offset,
                                     std::span<std::byte> buffer);
// The same, but looping only until minimum bytes are in (reading at least
// once): asked for one byte more than a file should hold, the first read
// tells whether it holds more, with no read of its own to find its end.
Result<std::size_t, SysError> readAtLeast(File file, std::uint64_t offset,
                                          std::span<std::byte> buffer, std::size_t minimum);
// Writes all bytes at the file's current position.
Result<Ok, SysError> writeAll(File file, std::span<const std::byte> bytes);
// Why a copy between two files stopped: which side failed, and how.
struct CopyFailure {
    SysError error;
    bool writing = false;  // else reading
};
// Copies length bytes from offset in `from` to the current position of
// `to`, through the kernel where it can, else through scratch (a kernel
// copy that the files refuse, such as into a pipe or a file open for
// appending, goes on through scratch). Returns the bytes copied: fewer
// than length only when `from` ended first.
Result<std::uint64_t, CopyFailure> copyRange(File from, std::uint64_t offset, std::uint64_t length,
                                             File to, std::span<std::byte> scratch);
// Closes and reports what the close reported; the handle is closed either way.
Result<Ok, SysError> closeFile(File& file);

// Standard output as a file taking raw bytes.
File standardOutputFile();
// Writes out what the standard output file still holds; its failure is a
// failed write.
Result<Ok, SysError> flushStandardOutputFile();

Result<Ok, SysError> removeFile(std::u16string_view path);
// Whether anything is at path: a file, a directory, a link (itself, not
// what it leads to), anything else the system holds there.
Result<bool, SysError> pathExists(std::u16string_view path);
// Renames, replacing whatever file the target names.
Result<Ok, SysError> renameReplacing(std::u16string_view from, std::u16string_view to);

// ---- files that appear whole or not at all ----
struct TemporaryFile {
    std::u16string path;
    File file;
};
struct TemporaryFailure {
    // A failed close is a failed write; Open: the target itself cannot be
    // written (a directory, or a FIFO that will not open).
    enum class Step { Open, Create, Close, Rename };
    Step step = Step::Close;
    SysError error;
};
// A new file beside target ("target.tmp-1a2b3c4d") under a name no other run
// is using, marked as in progress until it is committed or discarded.
Result<TemporaryFile, SysError> createTemporaryBeside(std::u16string_view target);
// Closes the temporary and renames it over target; on failure it is removed
// and target left as it was.
Result<Ok, TemporaryFailure> commitTemporary(TemporaryFile& temporary, std::u16string_view target);
void discardTemporary(TemporaryFile& temporary);

// ---- files written by name ----
// A file a command writes at a path the user gave. An existing regular
// file, or none, is written to a temporary file beside it and replaced
// only when complete. A symbolic link stays: the file it leads to is the
// one replaced. A FIFO or character device (/dev/null, /dev/stdout, a
// pipe) is opened and written in place, never replaced. Anything else
// (a directory, a socket) is refused.
struct NamedOutput {
    std::u16string target;  // the file replaced, or written in place
    TemporaryFile temporary;  // path empty when written in place
    File file;
};
Result<NamedOutput, TemporaryFailure> createNamedOutput(std::u16string_view path);
// Closes the output and, when it went to a temporary, renames that over
// the target; on failure nothing of the output is left.
Result<Ok, TemporaryFailure> commitNamedOutput(NamedOutput& output);
// Closes the output ahead of its commit; a failed close is a failed write.
Result<Ok, SysError> closeNamedOutput(NamedOutput& output);
void discardNamedOutput(NamedOutput& output);

// Where a path leads once links are followed, so that two paths of one
// file can be told from two files, whether or not the file exists yet.
struct PathTarget {
    FileIdentity file;       // known when something exists there
    FileIdentity directory;  // of the directory that holds it or would
    std::u16string name;     // its name in that directory
    bool writtenInPlace = false;  // a FIFO or character device
};
Result<PathTarget, SysError> pathTarget(std::u16string_view path);
bool sameTarget(const PathTarget& a, const PathTarget& b);
// The path that links at path's last component lead to, one after the
// other (the file a write by name replaces; it need not exist); path
// itself when it is no link.
Result<std::u16string, SysError> linkTargetPath(std::u16string_view path);

// ---- directories ----
enum class DirectoryCreated { Created, AlreadyExisted };
Result<DirectoryCreated, SysError> createDirectory(std::u16string_view path);

// ---- output trees: directories opened one below the other, so that files
// are created beneath a root without following any link inside it ----
struct Directory {
    std::intptr_t native = -1;  // an open handle where the system has them
    std::u16string path;        // the path it was opened by
};

// Opens the directory at path; links are followed (the root is the user's
// choice).
Result<Directory, SysError> openDirectory(std::u16string_view path);
// The directory name inside parent, created when missing and create is
// set. A link there is refused with kIsLink, never followed; created tells
// whether it was made.
Result<Directory, SysError> openChildDirectory(const Directory& parent, std::u16string_view name,
                                               bool create, bool& created);
// A new, empty regular file name inside directory. Whatever non-directory
// is there (a file, a link, a FIFO, a hard link to another file) is
// removed first, so that nothing is ever written through a link or into an
// existing file.
Result<File, SysError> replaceFile(const Directory& directory, std::u16string_view name);
// A new, empty regular file name inside directory, only where nothing is:
// whatever non-directory is there (a file, a link, a FIFO) is left as it is
// and the call fails with an error alreadyExists() recognises; a directory
// there fails as it does for replaceFile.
Result<File, SysError> createFileIn(const Directory& directory, std::u16string_view name);
Result<Ok, SysError> removeFileIn(const Directory& directory, std::u16string_view name);
// The regular file name inside directory, opened for reading. Never through
// a link and never a FIFO or device, whose open or read could block:
// anything there but a regular file fails with kNotRegularFile, a directory
// with kIsDirectory, and nothing there with an error isNotFound()
// recognises.
Result<File, SysError> openExistingFileIn(const Directory& directory, std::u16string_view name);
// Removes the directory name inside directory if it is empty; fails, and
// leaves it, otherwise.
Result<Ok, SysError> removeEmptyDirectoryIn(const Directory& directory, std::u16string_view name);
// Another handle to the same directory, closed on its own: a thread
// creating files in it keeps this one while the tree moves on.
Result<Directory, SysError> duplicateDirectory(const Directory& directory);
void closeDirectory(Directory& directory);
// A path below an output tree in a form under which two paths that name one
// file there are equal: ASCII letter case folded everywhere (file systems
// that ignore it are common), and on Windows the case of every letter.
std::u16string outputPathKey(std::u16string_view relativePath);

// ---- interruption ----
// Called by the entry point: a file-size limit becomes a failed write
// instead of a kill, and on SIGINT, SIGTERM or SIGHUP (on Windows, a
// console control event) the file in progress is removed before the
// program dies of the signal.
void installInterruptCleanup();
// The file to remove if the program is interrupted now: one per thread,
// each thread marking and clearing its own.
void markFileInProgress(const Directory& directory, std::u16string_view name, File file);
void markFileInProgress(std::u16string_view path, File file);
void clearFileInProgress();

// ---- files held for the run ----
// A file the program made and keeps until it lets it go (a lock beside an
// archive): removed if the program is interrupted or runs out of memory
// while it is held, as the files in progress are. At most kMostHeldFiles
// at once; slot -1: not held (too many, or a path the system cannot open).
inline constexpr std::size_t kMostHeldFiles = 8;
struct HeldFile {
    int slot = -1;
};
HeldFile holdFile(std::u16string_view path);
// Lets the file go without removing it.
void releaseFile(HeldFile& held);

// A lock at path, created only where nothing is (two programs asking at
// once: one gets it) and held. alreadyExists() tells a lock taken by
// another run.
Result<HeldFile, SysError> createLock(std::u16string_view path);
// Removes a lock that createLock made.
void removeLock(std::u16string_view path, HeldFile& held);

// ---- running out of memory ----
// Called by the entry point: an allocation that fails where no caller
// handles it ends the program with one line on standard error, after the
// file in progress is removed, instead of an abort. A step that handles
// the failure itself (check/allocation.h) suspends this while it runs.
// The line begins with the program's name as programPath ends in.
void installOutOfMemoryHandler(std::u16string_view programPath);

// What a listed entry is, after following links. LinkToNothing: a symbolic
// link whose target does not exist (or a loop of links).
enum class EntryKind { File, Directory, Other, LinkToNothing };


struct DirEntry {
    std::u16string name;
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;   // files only
    FileIdentity identity;    // directories only
    SysError statusError;     // code != 0: the entry could not be examined
};

// The entries of a directory in the platform's listing order; "." and ".."
// included where the system yields them.
Result<std::vector<DirEntry>, SysError> listDirectory(std::u16string_view path);
Result<FileIdentity, SysError> identifyDirectory(std::u16string_view path);
// Whether path names a directory, links followed.
bool isDirectory(std::u16string_view path);
bool isNotFound(SysError error);
// Whether the error says something already stands at the path.
bool alreadyExists(SysError error);

// ---- text files, read line by line as the C library's text mode does ----
struct TextFileState;
struct TextFile {
    std::unique_ptr<TextFileState> state;
    TextFile();
    TextFile(TextFile&&) noexcept;
    TextFile& operator=(TextFile&&) noexcept;
    ~TextFile();
};

inline constexpr std::size_t kLineBufferBytes = 256;
using LineBuffer = std::array<char, kLineBufferBytes>;

Result<TextFile, SysError> openText(std::u16string_view path);
// The same reading over bytes in memory.
TextFile textFromBytes(std::string bytes);
// Reads as fgets does into a 256-byte buffer: up to and including the next
// line feed, at most 255 bytes, NUL-terminated. False when no byte was left,
// at the end of the file or after a failed read.
bool readLine(TextFile& file, LineBuffer& buffer);
// Why reading stopped before the end of the file; code 0 when it did not.
SysError textReadError(const TextFile& file);

// ---- memory ----
// Asks the system to back the pages of a fresh block of writable memory
// now, all in one call. Filled page by page, a large table otherwise takes
// a fault per page, and on some virtual machines a fault costs more than
// filling the page. Only a hint: where there is no such call, nothing.
void backMemory(void* data, std::size_t bytes);

}  // namespace platform
