/*
 * Draws one self-overwriting status line on standard error for long work. progressLine builds the
 * text from a ProgressState: a bar filled by frames against a known nonzero total, or else by part
 * out of show::kPartsInShow, then show time, speed against wall time and the part name, cut to the
 * width. Progress keeps the start time and the earliest time of the next draw. update draws only
 * after a quiet start and then at most every redraw interval. finish, also run by the destructor,
 * blanks the line only if something was drawn.
 */
#include "host/progress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "host/part_names.h"
#include "host/monitor.h"
#include "show/part_table.h"

namespace host {

namespace {

constexpr int kLineWidth = 79;
constexpr int kBarWidth = 24;
// Work shorter than this never shows a line; redraws are this far apart.
constexpr auto kQuietStart = std::chrono::milliseconds(700);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Minutes and seconds with the fraction dropped, so 125.9 gives "2:05". Minutes never wrap into
// hours.
std::string clock(double seconds) {
    const auto whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string progressLine(const ProgressState& state, int width) {
    double fraction = 0;
    // A total of zero would divide by zero, so it falls back to the part-based fraction, the same
    // as an absent total.
    if (state.totalFrames && *state.totalFrames > 0)
        fraction = static_cast<double>(state.frames) / static_cast<double>(*state.totalFrames);
    else
        fraction = static_cast<double>(state.part) / show::kPartsInShow;
    // Frames past the total, or a part past the show's count, cannot overfill the bar. A fraction
    // of 0.5 gives 12 of the 24 '#'.
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int filled = static_cast<int>(fraction * kBarWidth);

    // Show time comes from the frame count, not the clock, so the speed figure is show seconds per
    // real second.
    const double showSeconds = monitorSeconds(static_cast<double>(state.frames));
    std::string line = "[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBarWidth - filled), '-');
    line += "] ";
    char figures[96];
    // The percentage appears whenever a total is given, even a zero one, in which case it reflects
    // the part fraction.
    if (state.totalFrames)
        std::snprintf(figures, sizeof figures, "%3d%%  %s of show", static_cast<int>(fraction * 100),
                      clock(showSeconds).c_str());
    else
        std::snprintf(figures, sizeof figures, "%s of show", clock(showSeconds).c_str());
    line += figures;
    // On a draw with no elapsed wall time, the speed is left out rather than dividing by zero.
    if (state.wallSeconds > 0) {
        std::snprintf(figures, sizeof figures, "  %.1fx", showSeconds / state.wallSeconds);
        line += figures;
    }
    line += "  " + partName(state.part);
    // Only truncates. std::max stops a negative width from turning into a huge size_t.
    if (static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(std::max(width, 0)));
    return line;
}

Progress::Progress(bool enabled, std::optional<uint64_t> totalFrames)
    : enabled_(enabled),
      totalFrames_(totalFrames),
      start_(std::chrono::steady_clock::now()),
      nextDraw_(start_ + kQuietStart) {}

Progress::~Progress() { finish(); }

bool Progress::standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void Progress::update(uint64_t frames, uint8_t part) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Until kQuietStart has passed, nextDraw_ still holds start_ plus that delay, so short work
    // returns here and never draws.
    if (now < nextDraw_) return;
    nextDraw_ = now + kRedrawInterval;
    const double wall = std::chrono::duration<double>(now - start_).count();
    const std::string line = progressLine({frames, totalFrames_, part, wall}, kLineWidth);
    // "\r" returns to the start of the line, and padding to kLineWidth overwrites what a longer
    // earlier line left behind.
    std::fprintf(stderr, "\r%-*s", kLineWidth, line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (!drawn_) return;
    // Spaces blank the line and a second "\r" parks the cursor at its start. Clearing drawn_ makes
    // a later call, such as the destructor's after an explicit finish, do nothing.
    std::fprintf(stderr, "\r%*s\r", kLineWidth, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace host
