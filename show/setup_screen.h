#pragma once
// The port menu before the show: a 320 x 400 picture fades in; Up and Down choose the card port,
// Left and Right centre the picture, Enter confirms, Escape quits.
#include <cstdint>

#include "show/show.h"

namespace show {

// Layout of the menu in the picture: eight rows of 17 pixel rows from pixel row 140.
constexpr int kSetupMenuTop = 140;
constexpr int kSetupMenuRowHeight = 17;
constexpr int kSetupMenuRows = 8;
// Picture colours from here up belong to the menu text; bit 4 selects the lit twin.
constexpr uint8_t kSetupMenuFirstColour = 0x60;
constexpr uint8_t kSetupRowLit = 0x10;
constexpr uint8_t kSetupRowUnlit = 0x00;
constexpr uint8_t kSetupBorderColour = 0x38;
constexpr uint8_t kCentringLeftmost = 0x62;   // CRTC 04h: larger moves the picture left
constexpr uint8_t kCentringRightmost = 0x4F;

// The screen's working state; it lives only while the screen runs.
struct SetupScreen {
    uint16_t SetupBuffer = 0;     // segment of the picture, the palette right behind it
    uint16_t SetupFadeLevel = 64;  // subtracted from every palette component
    uint16_t LastKey = 0;         // scan code in the high byte, character in the low byte
};

// Returns once a port is confirmed; on Escape ends the program with exit code 0 in text mode.
void runSetupScreen(Show& show);

void setSetupPalette(Show& show, const SetupScreen& setup);
void highlightPortRow(Show& show, const SetupScreen& setup, uint8_t bit);
void copySetupPlane(Show& show, const SetupScreen& setup, int plane);

}  // namespace show
