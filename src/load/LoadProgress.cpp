// Draws and clears the progress line of a long load.
#include "load/LoadProgress.h"

#include <cstdio>
#include <utility>

namespace quorvane {

namespace {

// Back to the start of the line, and everything to its right erased.
constexpr const char* kClearLine = "\r\x1b[K";

// Decimal megabytes, not binary ones: 2,500,000 bytes give 2.5.
double megabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1e6;
}

}  // namespace

LoadProgress::LoadProgress(std::ostream& terminal, Now now)
    : terminal_(terminal), now_(std::move(now)) {}

void LoadProgress::loading(const LoadStatus& status) {
    const TimePoint now = now_();
    // The clock starts at the first report of a load, not at construction, and that report never
    // draws, since the line is due only after kProgressDelay.
    if (!started_) {
        started_ = true;
        start_ = now;
        nextLine_ = now + kProgressDelay;
    }
    if (now < nextLine_) return;
    // Counted from this write, not from when it was due, so a late report isn't followed by a
    // burst: drawn at 1400 ms, the next line is due at 1650 ms.
    nextLine_ = now + kProgressInterval;
    terminal_ << kClearLine << progressText(status, now - start_) << std::flush;
    shown_ = true;
}

void LoadProgress::loaded() {
    if (shown_) terminal_ << kClearLine << std::flush;
    // The next call to loading() then starts the clock and the delay afresh.
    started_ = false;
    shown_ = false;
}

std::string progressText(const LoadStatus& status, std::chrono::duration<double> elapsed) {
    char text[160];
    int used = std::snprintf(text, sizeof text, "Loading: %.1f MB", megabytes(status.inputBytes));
    if (status.inputSize && *status.inputSize > 0) {
        const double share =
            100.0 * static_cast<double>(status.inputBytes) / static_cast<double>(*status.inputSize);
        used += std::snprintf(text + used, sizeof text - used, " of %.1f MB (%.0f%%)",
                              megabytes(*status.inputSize), share);
    }
    if (status.files > 0) {
        used += std::snprintf(text + used, sizeof text - used, ", %llu of %llu files",
                              static_cast<unsigned long long>(status.filesDone),
                              static_cast<unsigned long long>(status.files));
    }
    const double seconds = elapsed.count();
    const double speed = seconds > 0 ? megabytes(status.inputBytes) / seconds : 0.0;
    if (status.games) {
        used += std::snprintf(text + used, sizeof text - used, ", %llu games",
                              static_cast<unsigned long long>(*status.games));
    }
    std::snprintf(text + used, sizeof text - used, ", %.1f MB/s", speed);
    return text;
}

}  // namespace quorvane
