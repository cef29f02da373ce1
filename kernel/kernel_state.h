#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "machine/interrupts.h"

namespace show {

struct KernelState {
    // Start-up and part sequence.
    uint8_t EscapeFlag = 0;
    uint16_t AssetFileHandle = 0;

    // Frame clock and keyboard; the interrupts write the first two.
    uint16_t FrameCounter = 0;
    uint8_t FrameReady = 0;
    uint16_t DisplayStart = 0;
    uint8_t ColourSelect = 0;
    uint16_t ReArmCount = 0;
    machine::InterruptVector SavedTimerVector;
    machine::InterruptVector SavedKeyboardVector;
    bool frameClockInstalled = false;
    bool keyboardHooked = false;

    // Installed by the layers above: run at every frame clock interrupt after the frame is
    // counted (the player), and when the program ends before the asset file closes (the card).
    std::function<void()> onFrame;
    std::function<void()> onShutDown;

    // CRTC 00h-18h of the unchained mode; entry 04h is the centring chosen on the set-up screen.
    std::array<uint8_t, 25> UnchainedCrtcTable{0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                               0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                               0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF};
};

}  // namespace show
