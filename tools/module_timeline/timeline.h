#pragma once
// Row-start timelines of one MTM module from our player and from libopenmpt, and their
// comparison.
#include <cstdint>
#include <string>
#include <vector>

namespace module_timeline {

// The frame clock's rate: the VGA's 25.175 MHz dot clock over 800 x 449 dots a frame.
constexpr double kFrameRateHz = 25'175'000.0 / (800 * 449);

struct RowStart {
    uint16_t order = 0;
    uint16_t row = 0;
    double seconds = 0;  // from the start of play
};

struct OurRowStart : RowStart {
    uint64_t frame = 0;         // the player call that started the row, from 1
    uint16_t rowLength = 0;     // RowLength after the row's commands
    uint8_t patternDelay = 0;   // PatternDelay after the row's commands
};

struct TheirRowStart : RowStart {
    int speed = 0;
    int tempo = 0;
};

// Our player, called once per frame on a machine without a card, until `seconds` have passed.
std::vector<OurRowStart> ourTimeline(const std::vector<uint8_t>& module, double seconds);

// libopenmpt's playback without repeats, until the song ends or `seconds` have passed; throws
// std::runtime_error when libopenmpt cannot read the module.
std::vector<TheirRowStart> referenceTimeline(const std::vector<uint8_t>& module, double seconds);

struct Comparison {
    bool passed = true;
    size_t rowsCompared = 0;
    size_t rowsAgreeing = 0;
    double largestDrift = 0;  // seconds between the players' row starts, explained rules allowed for
    std::vector<std::string> notes;  // one line each: what differs where, and why
};

Comparison compareTimelines(const std::vector<uint8_t>& module, const std::vector<OurRowStart>& ours,
                            const std::vector<TheirRowStart>& theirs);

}  // namespace module_timeline
