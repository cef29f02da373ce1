#pragma once
// State of the music subsystem: the card driver, the loaded module and the player.
#include <cstdint>

namespace show {

struct MusicState {
    // Player position and volume, shared with the foreground.
    uint16_t TickStep = 0;
    uint8_t MasterVolume = 64;
    uint16_t OrderPosition = 0;
    uint16_t RowOffset = 0;
};

}  // namespace show
