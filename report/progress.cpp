/*
 * Keeps one line of progress up to date on standard error. advanceProgress adds to the counts,
 * asks progressDue whether to draw, and passes progressText's result to drawProgress. drawProgress
 * and clearProgress share shownWidth, which tells how much text has to be covered.
 */
#include "report/progress.h"

#include <cstdio>

#include "platform/platform.h"

namespace report {

namespace {

// 1572864 bytes gives "1.5".
std::string mebibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / (1024.0 * 1024.0));
    return text;
}

}  // namespace

ProgressLine startProgress(bool enabled, std::string verb, std::uint64_t totalEntries,
                           std::uint64_t totalBytes) {
    ProgressLine progress;
    progress.enabled = enabled;
    progress.verb = std::move(verb);
    progress.totalEntries = totalEntries;
    progress.totalBytes = totalBytes;
    progress.start = ProgressClock::now();
    return progress;
}

bool progressDue(const ProgressLine& progress, ProgressClock::time_point now) {
    if (now - progress.start < kProgressDelay) return false;
    // A width of 0 skips the interval, so a line cleared for a message returns at the next
    // advance.
    return progress.shownWidth == 0 || now - progress.lastDrawn >= kProgressInterval;
}

std::string progressText(const ProgressLine& progress, double seconds) {
    // With no time elapsed the rate is 0, which avoids a division by zero.
    const double rate = seconds > 0 ? static_cast<double>(progress.doneBytes) / seconds : 0;
    return progress.verb + " " + std::to_string(progress.doneEntries) + "/" +
           std::to_string(progress.totalEntries) + " entries, " +
           mebibytes(static_cast<double>(progress.doneBytes)) + "/" +
           mebibytes(static_cast<double>(progress.totalBytes)) + " MiB, " + mebibytes(rate) +
           " MiB/s";
}

void advanceProgress(ProgressLine& progress, std::uint64_t entries, std::uint64_t bytes) {
    // The counts grow even when drawing is disabled.
    progress.doneEntries += entries;
    progress.doneBytes += bytes;
    if (!progress.enabled) return;
    const auto now = ProgressClock::now();
    if (!progressDue(progress, now)) return;
    const std::chrono::duration<double> elapsed = now - progress.start;
    drawProgress(progress, progressText(progress, elapsed.count()), now);
}

void drawProgress(ProgressLine& progress, std::string_view text, ProgressClock::time_point now) {
    if (!progress.enabled) return;
    const std::size_t width = text.size();
    // The carriage return goes back to the first column, so the new text overwrites the old: 37
    // characters after 40 need 3 spaces more.
    std::string line(1, '\r');
    line += text;
    // Spaces over what a longer earlier line left: no terminal escapes needed.
    if (width < progress.shownWidth) line.append(progress.shownWidth - width, ' ');
    platform::writeStderr(line);
    progress.shownWidth = width;
    progress.lastDrawn = now;
}

void clearProgress(ProgressLine& progress) {
    if (progress.shownWidth == 0) return;
    // The 2 extra places hold the carriage returns: the first starts the blanking at the left
    // edge, the last leaves the cursor there.
    std::string blank(progress.shownWidth + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    platform::writeStderr(blank);
    // Makes a second clear do nothing until another line is drawn.
    progress.shownWidth = 0;
}

}  // namespace report
