// The lock that a command rewriting an archive (create, update, rm) holds
// beside it, from before it reads the archive until the new one is in
// place: a second writer fails at once instead of losing the first one's
// work. It is ARCHIVE.lock beside the file replaced (where a link at
// ARCHIVE leads), made only where nothing is, as git takes index.lock.
#pragma once

#include <string>

#include "platform/platform.h"
#include "report/diagnostics.h"

namespace vrkcli {

// Removed when it goes out of scope, on every way out of a command; an
// interruption removes it too.
struct ArchiveLock {
    std::u16string path;  // empty: none taken
    platform::HeldFile held;
    ArchiveLock() = default;
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;
    ~ArchiveLock();
};

// Takes the lock for the archive at archivePath. An archive written in
// place (a FIFO, a device) is never replaced and takes none. False, with
// one error line, when another run holds it or it cannot be made.
bool lockArchive(ArchiveLock& lock, const std::u16string& archivePath,
                 report::Diagnostics& diagnostics);

// For update and rm, whose archive must exist: false, with one error line,
// when archivePath is a link whose target is missing, which would
// otherwise read as a missing archive.
bool archiveIsThere(const std::u16string& archivePath, report::Diagnostics& diagnostics);

}  // namespace vrkcli
