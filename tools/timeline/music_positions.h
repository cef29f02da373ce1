#pragma once
// The song position frame by frame, from the show's own loader and player.
#include <cstdint>
#include <string>
#include <vector>

namespace timeline {

struct Position {
    uint16_t order;
    uint16_t rowOffset;  // row x 3, as the player publishes it
};

// Loads `module` (MTM bytes) with the show's loader on a machine without a card and runs
// the player for `frames` frame clock calls; entry k - 1 holds the position after call k.
// Throws std::runtime_error when the loader refuses the module.
std::vector<Position> playPositions(const std::vector<uint8_t>& module, uint32_t frames);

}  // namespace timeline
