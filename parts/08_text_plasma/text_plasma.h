#pragma once
// The text-mode plasma: an 80 x 50 grid of 8 x 8 character cells, each screen column a strip of a
// ring of coloured cells whose start follows two moving waves, fading in and out on a
// black-to-cyan ramp of the 16 text colours.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 50;
constexpr uint16_t kTextRingCells = 1024;
constexpr uint16_t kTextOffsetEntries = 4096;
constexpr uint8_t kTextFullLevel = 64;
constexpr uint16_t kTextPlasmaPasses = 512;  // a frame each

struct TextPlasmaState {
    uint16_t BlockSegment = 0;  // font, doubled ring of cells, offsets
    std::array<uint16_t, 2> TextWavePhases{};  // P, Q
    std::array<uint16_t, kTextColumns> ColumnStarts{};
    uint8_t TextFadeLevel = 0;
    uint16_t FrameNumber = 0;
};

// Block layout: the font and the ring (doubled right behind itself), then the offsets.
constexpr uint16_t kTextCellsByte = 0x0200;
constexpr uint16_t kTextOffsetsByte = 0x1200;

// ColumnStarts from the present phases, then the phases move on by `frames` elapsed frames.
void computeColumnStarts(MusicContext& show, TextPlasmaState& state, uint16_t frames);
// DAC entries 0 to 15 at TextFadeLevel: entry i is (2i, 4i, 4i) scaled by level / 64.
void setTextWavePalette(MusicContext& show, const TextPlasmaState& state);
// The 50 cells of screen column `column` on the page at byte `pageByte` of text memory.
void drawTextColumn(MusicContext& show, const TextPlasmaState& state, uint16_t pageByte, int column);

}  // namespace show
