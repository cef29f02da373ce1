#pragma once
// State of the music subsystem: the card driver, the loaded module and the player.
#include <array>
#include <cstdint>

namespace show {

// The module header: 66 bytes, the pan position of voice v at byte 34 + v.
constexpr uint32_t kModuleHeaderBytes = 66;
constexpr uint32_t kHeaderPanOffset = 34;

struct MusicState {
    // Card driver: entered by disableSound and kept until the program ends.
    bool SoundOff = false;

    // Module loader: the header copy, all zero until a module is loaded.
    std::array<uint8_t, kModuleHeaderBytes> HeaderCopy{};

    // Player position and volume, shared with the foreground.
    uint16_t TickStep = 0;
    uint8_t MasterVolume = 64;
    uint16_t OrderPosition = 0;
    uint16_t RowOffset = 0;
};

}  // namespace show
