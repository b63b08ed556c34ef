// One line of progress on a terminal for long runs: entries and bytes done
// of the total, and the rate. Shown only once a run has taken about a
// second, redrawn a few times a second, and cleared at the end, so that
// short runs, pipes and logs never see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace report {

using ProgressClock = std::chrono::steady_clock;

inline constexpr auto kProgressDelay = std::chrono::milliseconds(1000);
inline constexpr auto kProgressInterval = std::chrono::milliseconds(250);

struct ProgressLine {
    bool enabled = false;
    std::string verb;  // "extracting", "packing", ...
    std::uint64_t totalEntries = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t doneEntries = 0;
    std::uint64_t doneBytes = 0;
    ProgressClock::time_point start{};
    ProgressClock::time_point lastDrawn{};
    std::size_t shownWidth = 0;  // 0: nothing on the terminal
};

// A progress line that draws only when enabled: the caller decides that
// from whether standard error is a terminal and what the user asked for.
ProgressLine startProgress(bool enabled, std::string verb, std::uint64_t totalEntries,
                           std::uint64_t totalBytes);
void advanceProgress(ProgressLine& progress, std::uint64_t entries, std::uint64_t bytes);
// Removes the line from the terminal; it is drawn again on the next due advance.
void clearProgress(ProgressLine& progress);

// Whether a line is due at now: the run has lasted the delay and the last
// line is at least the interval old.
bool progressDue(const ProgressLine& progress, ProgressClock::time_point now);
// Draws text as the line, once the caller has found a line due at now: for
// work counted otherwise than in entries and bytes.
void drawProgress(ProgressLine& progress, std::string_view text, ProgressClock::time_point now);
// "extracting 120/2000 entries, 1.5/20.0 MiB, 3.2 MiB/s"
std::string progressText(const ProgressLine& progress, double seconds);

}  // namespace report
