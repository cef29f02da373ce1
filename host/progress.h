#pragma once
// A progress line on standard error for long headless work. It appears only when standard error
// is a terminal and the work has taken longer than a moment, and is cleared at the end.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct ProgressState {
    uint64_t frames = 0;                 // monitor frames done
    std::optional<uint64_t> totalFrames;  // when the run's length is known (--frames)
    uint8_t part = 0;                     // the running part, 0 to 13
    double wallSeconds = 0;
};

// One line of at most `width` characters: a bar (by frames when the total is known, else by
// part), the part, the show time done and the speed against real time.
std::string progressLine(const ProgressState& state, int width);

class Progress {
public:
    // Draws only when `enabled` (standard error is a terminal).
    explicit Progress(bool enabled, std::optional<uint64_t> totalFrames = std::nullopt);
    ~Progress();
    static bool standardErrorIsTerminal();

    void update(uint64_t frames, uint8_t part);
    void finish();

private:
    bool enabled_;
    std::optional<uint64_t> totalFrames_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point nextDraw_;
    bool drawn_ = false;
};

}  // namespace host
