#pragma once

#include <cstdint>
#include <vector>

namespace forge::music {

// How one order position plays the song stream: `rows` rows starting at pattern row `startRow`.
struct OrderCut {
    int startRow;
    int rows;
};

// The order positions, cut to the show's timeline.
const std::vector<OrderCut>& showOrderCuts();

}  // namespace forge::music

// The complete MTM file of the show's music; the same bytes on every run.
std::vector<uint8_t> buildShowModule();
