/*
 * Keeps two commands from rewriting one archive at once, through a file created beside it.
 * lockArchive resolves links, creates the file and records it in the ArchiveLock, whose destructor
 * removes it. The lock object must therefore outlive the whole rewrite.
 */
#include "vrk/archive_lock.h"

namespace vrkcli {

using platform::displayText;

ArchiveLock::~ArchiveLock() {
    if (!path.empty()) platform::removeLock(path, held);
}

bool lockArchive(ArchiveLock& lock, const std::u16string& archivePath,
                 report::Diagnostics& diagnostics) {
    // Returning here leaves lock.path empty, so the destructor removes nothing.
    if (auto target = platform::pathTarget(archivePath); target && target.value().writtenInPlace)
        return true;
    auto replaced = platform::linkTargetPath(archivePath);
    if (!replaced) {
        report::fail(diagnostics, displayText(archivePath) + ": " +
                                      platform::describe(replaced.error()) + "; nothing written");
        return false;
    }
    // Built from the resolved path, so that commands reaching one archive through different links
    // compete for the same lock.
    std::u16string path = replaced.value() + u".lock";
    auto taken = platform::createLock(path);
    if (!taken) {
        const std::string shown = displayText(path);
        if (platform::alreadyExists(taken.error()))
            report::fail(diagnostics, shown + " exists: another vrk is writing " +
                                          displayText(replaced.value()) +
                                          "; if no other vrk is running (one was killed), remove " +
                                          shown);
        else
            report::fail(diagnostics, shown + ": can't create the lock: " +
                                          platform::describe(taken.error()) + "; nothing written");
        return false;
    }
    // Set only once the lock is ours: a path stored earlier would make the destructor remove the
    // lock of another run.
    lock.path = std::move(path);
    lock.held = taken.value();
    return true;
}

bool archiveIsThere(const std::u16string& archivePath, report::Diagnostics& diagnostics) {
    auto replaced = platform::linkTargetPath(archivePath);
    if (!replaced || replaced.value() == archivePath) return true;  // as opening it reports
    auto exists = platform::pathExists(replaced.value());
    // When the check itself fails the command goes on; only a target known to be missing stops it.
    if (!exists || exists.value()) return true;
    report::fail(diagnostics, displayText(archivePath) + ": a link to " +
                                  displayText(replaced.value()) +
                                  ", which does not exist; nothing written");
    return false;
}

}  // namespace vrkcli
