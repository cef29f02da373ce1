#pragma once
// The character set the video BIOS loads into plane 2 at a text mode set: 256 glyphs of
// 8 x 16 dots, one byte per row, bit 7 the leftmost dot. Codes 20h-7Eh carry glyphs, the rest
// are blank (the show prints only ASCII).
#include <array>
#include <cstdint>

namespace machine {

extern const std::array<uint8_t, 256 * 16> kBiosFont8x16;

}  // namespace machine
