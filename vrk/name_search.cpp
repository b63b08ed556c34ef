/*
 * Feeds a name finder with bytes from name lists, from files and directories outside the archive
 * and from the archive's own entries, and writes the names found as a name list. Whole files pass
 * through feedFile, which brackets each as one source; entries go to the finder in blocks of the
 * table. The feeding functions share the caller's finder and record how many strings it dropped
 * for each source. Found names are first turned into text, which is then written after copies of
 * any lists to be merged.
 */
#include "vrk/name_search.h"

#include <algorithm>
#include <cstdio>

#include "pack/source_tree.h"
#include "platform/platform.h"
#include "unpack/extraction.h"

namespace vrkcli {

namespace {

using platform::displayText;
using vrk::Ok;
using vrk::Result;

// 1,048,576 bytes, the most one read takes. Buffers of this size are allocated once per source, or
// per set of lists, and reused for each file.
constexpr std::size_t kReadBytes = 1 << 20;

// Gives one decimal: 1,572,864 bytes become "1.5". The largest 64-bit count gives
// "17592186044416.0", 16 characters, so the buffer has room for every value.
std::string mebibytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// What has been read of a source outside the archive, for the progress
// line.
struct ScanCount {
    // Borrowed from the caller. feedNameLists makes a new count for each list, while feedScan
    // keeps one for its whole walk, so its line shows the total of all files so far.
    report::ProgressLine& progress;
    std::string shownAs;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

void showScanProgress(ScanCount& count) {
    const auto now = report::ProgressClock::now();
    // Asked before the text is put together, because this runs after each read and most calls may
    // have nothing to draw.
    if (!count.progress.enabled || !report::progressDue(count.progress, now)) return;
    report::drawProgress(count.progress,
                         "reading " + count.shownAs + ": " + std::to_string(count.files) +
                             (count.files == 1 ? " file, " : " files, ") + mebibytes(count.bytes) +
                             " MiB",
                         now);
}

// Feeds length bytes of file from offset; fewer when the file ends first.
Result<std::uint64_t, platform::SysError> feedFrom(names::NameFinder& finder, platform::File file,
                                                   std::uint64_t offset, std::uint64_t length,
                                                   std::vector<std::byte>& buffer,
                                                   ScanCount* count = nullptr) {
    // Counts the bytes fed so far and gives the next offset. With a 1 MiB buffer, a length of 2.5
    // MiB takes reads of at most 1, 1 and 0.5 MiB; a read that returns less just makes the loop go
    // round again.
    std::uint64_t done = 0;
    while (done < length) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        auto got = platform::readAt(file, offset + done, std::span(buffer).first(want));
        if (!got) return got.error();
        // A read of nothing means the file ended before length; without this the loop would ask
        // for the same offset for ever.
        if (got.value() == 0) break;
        names::feedData(finder, std::span<const std::byte>(buffer).first(got.value()));
        done += got.value();
        if (count) {
            count->bytes += got.value();
            showScanProgress(*count);
        }
    }
    return done;
}

// Feeds a whole regular file as a source of its own.
Result<Ok, platform::SysError> feedFile(names::NameFinder& finder, std::u16string_view path,
                                        std::vector<std::byte>& buffer, ScanCount& count) {
    // A path that opens but is not a regular file fails at its size, before the finder has heard
    // of it. Bytes fed before a read fails are not taken back.
    auto file = platform::openForRead(path);
    if (!file) return file.error();
    auto size = platform::regularFileSize(file.value());
    // A Result has to hold something from the start; both branches below replace this error.
    Result<std::uint64_t, platform::SysError> fed = platform::SysError{};
    if (size) {
        names::beginScanFile(finder);
        ++count.files;
        fed = feedFrom(finder, file.value(), 0, size.value(), buffer, &count);
        // Reached after a failed read too, so that each beginScanFile has its endSource before the
        // next file begins.
        names::endSource(finder);
    } else {
        fed = size.error();
    }
    // Closed before the outcome is looked at, so one call serves success and both kinds of
    // failure.
    platform::closeFile(file.value());
    if (!fed) return fed.error();
    return Ok{};
}

// Records what the source read since `before` lost to the cap.
void countLoss(std::vector<SourceLoss>& losses, const names::NameFinder& finder,
               std::uint64_t before, std::string shownAs) {
    // stringsNotKept is a running total over all sources, so the difference belongs to this one:
    // 40 before and 52 now record a loss of 12. A source that lost nothing gets no record.
    const std::uint64_t lost = names::stringsNotKept(finder) - before;
    if (lost != 0) losses.push_back({std::move(shownAs), lost});
}

// Shared by all levels of the recursion in scanDirectory. directories.path works as a stack: the
// directories entered from the root down to the one being read.
struct ScanWalk {
    names::NameFinder& finder;
    report::Diagnostics& diagnostics;
    std::vector<std::byte>& buffer;
    ScanCount& count;
    // As vrk create counts them: links that multiply the tree end the walk.
    pack::EnteredDirectories directories{};
};

// The regular files below directory, whose entries are listing, in the
// listing's order. False, with an error, when links multiply the tree.
bool scanDirectory(ScanWalk& walk, const std::u16string& directory,
                   const std::vector<platform::DirEntry>& listing) {
    // The caller passes the listing because it had to read it anyway to learn whether the
    // directory can be read. An entry that can't be read is noted and passed over; only the limit
    // on entering directories stops the walk.
    for (const platform::DirEntry& entry : listing) {
        // These name the directory itself and its parent; following them would lead back to where
        // the walk already is.
        if (entry.name == u"." || entry.name == u"..") continue;
        const std::u16string path = directory + u"/" + entry.name;
        const std::string shown = displayText(path);
        if (entry.statusError.code != 0) {
            report::note(walk.diagnostics, shown + ": can't read: " +
                                               platform::describe(entry.statusError) +
                                               "; not scanned");
            continue;
        }
        switch (entry.kind) {
            case platform::EntryKind::Directory: {
                const platform::FileIdentity identity = pack::directoryIdentity(entry, path);
                // Looks only at the directories above this one, so it catches loops. A directory
                // reached by two links side by side is not on the path and goes on to mayEnter.
                if (pack::isOnWalkPath(walk.directories, identity)) {
                    report::note(walk.diagnostics,
                                 shown + ": links back to a directory above it; not entered again");
                    break;
                }
                // Stops trees that have no loop but grow by links to the same directories over and
                // over, which the test above lets through.
                if (!pack::mayEnter(walk.directories, identity)) {
                    pack::WalkFailure failure;
                    failure.kind = pack::WalkFailure::Kind::TooManyReentries;
                    failure.path = path;
                    report::fail(walk.diagnostics, pack::describeWalkFailure(failure));
                    return false;
                }
                // Listed before the directory goes on the path, so an unreadable one never has to
                // be taken off again; break leaves the switch and the loop goes on with the next
                // entry.
                auto below = platform::listDirectory(path);
                if (!below) {
                    report::note(walk.diagnostics, shown + ": can't read: " +
                                                       platform::describe(below.error()) +
                                                       "; not scanned");
                    break;
                }
                walk.directories.path.push_back(identity);
                const bool walked = scanDirectory(walk, path, below.value());
                // Taken off before the result is tested, so the path is right on both ways out.
                walk.directories.path.pop_back();
                // Passes the stop up through every level; the error was reported where it arose.
                if (!walked) return false;
                break;
            }
            case platform::EntryKind::Other:
                report::note(walk.diagnostics,
                             shown + ": neither a regular file nor a directory; not scanned");
                break;
            case platform::EntryKind::LinkToNothing:
                report::note(walk.diagnostics, shown + ": a link to nothing; not scanned");
                break;
            case platform::EntryKind::File:
                // One unreadable file costs only its own strings, so this is a note and the walk
                // goes on.
                if (auto fed = feedFile(walk.finder, path, walk.buffer, walk.count); !fed)
                    report::note(walk.diagnostics, shown + ": can't read: " +
                                                       platform::describe(fed.error()) +
                                                       "; not scanned");
                break;
        }
    }
    return true;
}

// Where the lines go, for the words of a failed write: a file, or
// standard output when there is none.
struct ListOutput {
    // destination is borrowed and used only to word an error; writeNameList points it at its own
    // parameter, which lives through the writing.
    platform::File file;
    const std::u16string* destination = nullptr;
};

// Reports the failure itself, so callers only pass the false on and the user sees one message.
bool put(const ListOutput& out, std::span<const std::byte> bytes, report::Diagnostics& diagnostics) {
    auto written = platform::writeAll(out.file, bytes);
    if (written) return true;
    if (!out.destination)
        report::failStandardOutput(diagnostics, written.error());
    else
        report::fail(diagnostics, displayText(*out.destination) +
                                      ": write failed: " + platform::describe(written.error()));
    return false;
}

// Copies a list as its readers see it: up to its end mark, with a line end
// after its last line. A list is opened as the list reader opens it, so a
// device or FIFO in its place is left out here as it was there.
bool copyList(const unpack::NameListSource& list, const ListOutput& to,
              report::Diagnostics& diagnostics) {
    const std::string shown = displayText(list.shownAs);
    auto from = platform::openRegularForRead(list.path);
    if (!from) {
        // An optional list the reader could not read was reported then.
        if (list.optional) return true;
        report::fail(diagnostics, shown + ": can't read: " + platform::describe(from.error()));
        return false;
    }
    std::vector<std::byte> buffer(kReadBytes);
    std::uint64_t offset = 0;
    // Starts as a line end so that an empty list, or one that begins with its end mark, adds no
    // blank line.
    char last = '\n';
    bool ok = true;
    for (;;) {
        auto got = platform::readAt(from.value(), offset, buffer);
        if (!got) {
            report::fail(diagnostics, shown + ": read failed: " + platform::describe(got.error()));
            ok = false;
            break;
        }
        std::span<const std::byte> bytes = std::span<const std::byte>(buffer).first(got.value());
        // Nothing read is the normal end of a list without an end mark.
        if (bytes.empty()) break;
        const auto* chars = reinterpret_cast<const char*>(bytes.data());
        const std::string_view view(chars, bytes.size());
        // Searched for in each block, since the mark can lie anywhere in the file. A list holding
        // "a", a line end, "b", the mark and "c" is copied up to "b" and then gets its line end.
        const std::size_t endMark = view.find('\x1A');
        if (endMark != std::string_view::npos) {
            bytes = bytes.first(endMark);
            report::note(diagnostics, shown + ": what follows its end mark (byte 0x1A) is left "
                                              "out of the merged list, as readers ignore it");
        }
        // When the mark is the first byte of a block nothing of that block is copied, and the last
        // byte of the block before still decides about the line end.
        if (!bytes.empty()) last = static_cast<char>(bytes.back());
        if (!put(to, bytes, diagnostics)) {
            ok = false;
            break;
        }
        // Only now, after the part before the mark has been written.
        if (endMark != std::string_view::npos) break;
        offset += got.value();
    }
    platform::closeFile(from.value());
    // Without it the last line of this list and the first line of what follows would run together
    // into one wrong name.
    if (ok && last != '\n') {
        const std::byte lineEnd[] = {std::byte{'\n'}};
        ok = put(to, lineEnd, diagnostics);
    }
    return ok;
}

// The lists go first, in the order given, and the new lines after them. It stops at the first
// failure, which copyList or put has already reported.
bool writeTo(const ListOutput& out, std::span<const unpack::NameListSource> before,
             std::string_view text, report::Diagnostics& diagnostics) {
    for (const unpack::NameListSource& list : before)
        if (!copyList(list, out, diagnostics)) return false;
    return put(out, std::as_bytes(std::span(text)), diagnostics);
}

}  // namespace

// Each list is a source of its own with its own loss. A list marked optional may fail without
// ending the run; any other that can't be read makes the whole call fail.
bool feedNameLists(names::NameFinder& finder, std::span<const unpack::NameListSource> lists,
                   std::vector<SourceLoss>& losses, report::ProgressLine& progress,
                   report::Diagnostics& diagnostics) {
    std::vector<std::byte> buffer(kReadBytes);
    for (const unpack::NameListSource& list : lists) {
        // Taken anew for each list, or the losses of earlier lists would be charged to this one as
        // well.
        const std::uint64_t before = names::stringsNotKept(finder);
        ScanCount count{progress, displayText(list.shownAs)};
        auto fed = feedFile(finder, list.path, buffer, count);
        // Reading the names, the lists that could not be read were reported.
        if (!fed) {
            if (list.optional) continue;
            report::fail(diagnostics, displayText(list.shownAs) + ": can't read: " +
                                          platform::describe(fed.error()));
            return false;
        }
        countLoss(losses, finder, before, displayText(list.shownAs));
    }
    return true;
}

bool feedScan(names::NameFinder& finder, std::u16string_view path,
              std::vector<SourceLoss>& losses, report::ProgressLine& progress,
              report::Diagnostics& diagnostics) {
    const std::uint64_t before = names::stringsNotKept(finder);
    std::vector<std::byte> buffer(kReadBytes);
    const std::string shown = displayText(path);
    ScanCount count{progress, shown};
    // A file, or else a directory: what a path is that is neither is told
    // by the file's error.
    bool read = true;
    if (auto fed = feedFile(finder, path, buffer, count); !fed) {
        // Only a path that failed as a file is tried as a directory. If that fails too, the file's
        // error is the one shown.
        if (auto listing = platform::listDirectory(path); listing) {
            ScanWalk walk{finder, diagnostics, buffer, count};
            // The root goes on the path so that a link below it that leads back to it is
            // recognised. If it can't be identified, the walk starts with an empty path instead.
            if (auto root = platform::identifyDirectory(path); root) {
                walk.directories.path.push_back(root.value());
                // The answer is dropped because the root is walked in any case; the call is there
                // for what mayEnter records of the directories entered.
                pack::mayEnter(walk.directories, root.value());
            }
            read = scanDirectory(walk, std::u16string(path), listing.value());
        } else {
            report::fail(diagnostics, shown + ": can't read: " + platform::describe(fed.error()));
            read = false;
        }
    }
    // One record covers the whole tree, and it is made after a walk that stopped early as well.
    countLoss(losses, finder, before, shown);
    return read;
}

// Goes through the table block by block, so memory for table records stays bounded however many
// entries there are. Were a block 1000 records, 2500 entries would be read as 1000, 1000 and 500.
// A table that can't be read or a failed feed ends the call, with the reason reported here.
bool feedArchive(names::NameFinder& finder, const unpack::ArchiveInput& archive, unsigned jobs,
                 report::ProgressLine& progress, std::vector<SourceLoss>& losses,
                 report::Diagnostics& diagnostics) {
    const std::uint64_t before = names::stringsNotKept(finder);
    names::EntryFeedOptions feed;
    feed.jobs = jobs;
    feed.read = [&](std::uint64_t offset, std::span<std::byte> into) {
        return platform::readAt(archive.file, offset, into);
    };
    // Advances the progress for entries that were not searched too, by their stated size, so that
    // skipped entries do not hold the line back.
    feed.fed = [&](const names::EntryData& entry) {
        if (!entry.searched)
            report::note(diagnostics, "entry " + std::to_string(entry.index) +
                                          ": data run past the end of " +
                                          displayText(archive.path) + "; not searched");
        report::advanceProgress(progress, 1, entry.size);
    };
    // No larger than the archive needs; with no entries it is empty and the loop below does not
    // run.
    std::vector<vrk::TableEntry> table(
        std::min<std::size_t>(archive.entryCount, unpack::kTableBlockEntries));
    std::vector<names::EntryData> entries;
    for (std::uint32_t first = 0; first < archive.entryCount;) {
        // Cuts the last block to what remains, so first ends exactly at entryCount.
        const auto block = std::span(table).first(
            std::min<std::size_t>(archive.entryCount - first, table.size()));
        if (auto read = unpack::readTableBlock(archive, first, block); !read) {
            report::fail(diagnostics, unpack::describeFailure(archive.path, read.error()));
            return false;
        }
        entries.clear();
        for (const vrk::TableEntry& stored : block) {
            const vrk::EntryFields entry = vrk::decodeTableEntry(stored);
            // entries is emptied for each block, so its size before the push is the record's place
            // in the block: with first at 1000, the third record gets index 1002. Entries that run
            // past the file's end are handed on marked, not dropped, so that the numbering holds.
            entries.push_back({first + static_cast<std::uint32_t>(entries.size()), entry.offset,
                               entry.size, vrk::entryDataFits(entry, archive.fileBytes)});
        }
        auto fed = names::feedEntries(finder, entries, feed);
        if (!fed) {
            // Told apart because running out of memory is no fault of the file, and only the other
            // kind has a system error to describe.
            if (fed.error().kind == names::EntryFeedFailure::Kind::OutOfMemory)
                report::fail(diagnostics, outOfMemoryText(archive.path));
            else
                report::fail(diagnostics, displayText(archive.path) + ": read failed: " +
                                              platform::describe(fed.error().error));
            return false;
        }
        first += static_cast<std::uint32_t>(block.size());
    }
    countLoss(losses, finder, before, displayText(archive.path));
    return true;
}

// Like showScanProgress, it builds the text only when a redraw is due.
void showSearchProgress(report::ProgressLine& progress, const names::SearchProgress& at) {
    const auto now = report::ProgressClock::now();
    if (!progress.enabled || !report::progressDue(progress, now)) return;
    report::drawProgress(progress, names::searchProgressText(at), now);
}

std::string outOfMemoryText(std::u16string_view archivePath) {
    return displayText(archivePath) + ": not enough memory for the name search";
}

// Lines the code page can't express are left out with a note, so the text may hold fewer lines
// than were found, and may even be empty.
std::string nameListText(std::span<const names::FoundName> found,
                         report::Diagnostics& diagnostics) {
    std::string text;
    for (const std::u16string& line : names::nameListLines(found)) {
        // Adds the line to text itself. The loop counts on a refused line leaving text unchanged,
        // as it skips only the line end.
        if (!platform::narrowNameListText(line, text)) {
            std::string message = displayText(line);
            message += " cannot be written in the name list's code page; left out";
            report::note(diagnostics, message);
            continue;
        }
        text += '\n';
    }
    return text;
}

// Without a destination the lines go straight to standard output, where a failure can come after
// part has been written. With one they go to an output that is put in place only by the commit at
// the end, after the merged lists have been copied.
bool writeNameList(const std::optional<std::u16string>& destination,
                   std::span<const unpack::NameListSource> before, std::string_view text,
                   report::Diagnostics& diagnostics) {
    if (!destination) {
        if (!writeTo({platform::standardOutputFile()}, before, text, diagnostics)) return false;
        // Output may still be waiting in a buffer, so a full disk or closed pipe can show only
        // here; without the flush the call would report success too early.
        if (auto flushed = platform::flushStandardOutputFile(); !flushed) {
            report::failStandardOutput(diagnostics, flushed.error());
            return false;
        }
        return true;
    }
    auto created = platform::createNamedOutput(*destination);
    if (!created) {
        report::fail(diagnostics, report::temporaryFailureText(*destination, created.error()));
        return false;
    }
    if (!writeTo({created.value().file, &*destination}, before, text, diagnostics)) {
        // A half-written list must not take the destination's place, so the output is given up
        // instead of committed.
        platform::discardNamedOutput(created.value());
        return false;
    }
    auto committed = platform::commitNamedOutput(created.value());
    // Writing succeeded but putting the result in place did not, so the caller must still learn
    // that the list is not there.
    if (!committed) {
        report::fail(diagnostics, report::temporaryFailureText(*destination, committed.error()));
        return false;
    }
    return true;
}

}  // namespace vrkcli
