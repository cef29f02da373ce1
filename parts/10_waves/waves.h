#pragma once
// Grey picture and woven waves: a 640 x 400 grey picture fades in and out, then three sections of
// two colour-strip layers woven into each other scroll upwards while their palette turns.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show {

constexpr uint16_t kWavePaletteBytes = 768;
constexpr uint16_t kWaveLinePitch = 160;  // bytes per line in each plane
constexpr uint16_t kWavePageBytes = 80;
constexpr uint16_t kWaveTopLineStart = 0;
constexpr uint16_t kWaveShowLineStart = 2;
constexpr uint16_t kWaveLowLineStart = 190;
constexpr uint16_t kWaveShowLineWrap = 192;

// The grey picture fades in and out over its ramp's levels, two frames a level.
constexpr uint8_t kGreyFullLevel = 64;
constexpr uint16_t kGreyFadeFrames = 2 * kGreyFullLevel;

// Each section draws its first pages over three frames, then takes a frame a step while its
// palette fades in, turns and fades out.
constexpr size_t kWaveSectionCount = 3;
constexpr uint16_t kWaveFullDrawFrames = 3;
constexpr uint16_t kWaveFadeLevels = 64;
constexpr uint16_t kWaveCycleSteps = 512;
constexpr uint16_t kWaveSectionFrames = kWaveFullDrawFrames + kWaveFadeLevels + kWaveCycleSteps + kWaveFadeLevels;

// Entry (v, level) at v * 64 + level: component v (0-63) scaled to level (0 = black, 63 = full).
using WaveScaleTable = std::array<uint8_t, 64 * 64>;
extern const WaveScaleTable ScaleTable;

struct WavesState {
    uint16_t WavePage = 0;
    uint16_t TopLine = kWaveTopLineStart;
    uint16_t ShowLine = kWaveShowLineStart;
    uint16_t LowLine = kWaveLowLineStart;
    uint16_t LayerPosA = 0;
    uint16_t LayerPosB = 0;
    uint16_t RowStep = 0;
    uint16_t RowWrap = 0;
    uint8_t PlaneMaskA = 0x0A;
    uint8_t PlaneMaskB = 0x05;
    std::array<uint8_t, kWavePaletteBytes> WaveSourcePalette{};
    std::array<uint8_t, kWavePaletteBytes> WaveWorkPalette{};

    const uint8_t* strip = nullptr;     // the current WaveStrips, 1,000 colour indices
    const uint8_t* rowTable = nullptr;  // the current WaveRowTable
};

// DAC entries 0-15 as a grey ramp at `level` (0-64).
void setGreyRamp(MusicContext& show, uint8_t level);
// Entries 1-255 move down by one, entry 255 takes the old entry 1; entry 0 stays.
void rotatePalette(std::array<uint8_t, kWavePaletteBytes>& palette);
void scalePalette(WavesState& state, uint8_t level);
// Shows the page drawn last and moves the three lines on one, wrapping ShowLine 192 to 2.
void flipWavePage(MusicContext& show, WavesState& state);
void clearBands(MusicContext& show, const WavesState& state);
enum class WaveLayer { A, B };
void drawLayerFull(MusicContext& show, const WavesState& state, WaveLayer layer);
void drawLayerRows(MusicContext& show, WavesState& state, WaveLayer layer);

}  // namespace show
