#pragma once
// The set-up screen's picture and palette: a 320 x 400 title screen with the port menu.
//
// Colours: 00h-5Fh are the scene (sky, stars, grid floor, title, instructions), fitted to the
// picture by median cut, except 38h, the border colour, which is fixed to the sky's darkest blue.
// 60h-FFh are the menu buttons: 80 combinations of button shade (10) and text coverage (8) as
// unlit colours with bit 4 clear, each with its lit twin at +10h.
#include <cstdint>
#include <vector>

namespace forge::setup {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 400;
constexpr int kMenuTop = 140;
constexpr int kMenuRowHeight = 17;
constexpr int kMenuRows = 8;
constexpr uint8_t kMenuFirstColour = 0x60;
constexpr uint8_t kLitBit = 0x10;
constexpr uint8_t kBorderColour = 0x38;

struct SetupArt {
    std::vector<uint8_t> picture;  // 128,000 colour indexes, rows top to bottom
    std::vector<uint8_t> palette;  // 256 x (red, green, blue), 0-63
};

SetupArt makeSetupArt();

}  // namespace forge::setup
