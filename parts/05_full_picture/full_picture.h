#pragma once
// The full-screen picture: a 320 x 200 picture in mode 13h that fades in from black at its cue,
// holds, and fades out again, each fade step a table look-up per palette component.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show::builtin {
extern const uint8_t FullPicturePalette[768];
// 64 rows (component value) x 64 columns (fade step): value x step / 63, to within one unit.
extern const uint8_t ScaleTable[4096];
}  // namespace show::builtin

namespace show {

using FullPicturePaletteBytes = std::array<uint8_t, 768>;

constexpr uint8_t kScaleSteps = 64;  // fade steps 0 (black) to 63 (full)

namespace full_picture {
constexpr int kHoldWaits = 7;
constexpr int kFramesPerWait = 70;
// Fade in, hold, fade out (a frame a step), then one more wait on black.
constexpr int kFullPictureFrames = kScaleSteps + kHoldWaits * kFramesPerWait + kScaleSteps + kFramesPerWait;

// This part's own copy of the table fade (the grey-picture part carries another).
// FadedPalette := FullPicturePalette scaled to fade step `step` (0 to 63).
void scalePalette(FullPicturePaletteBytes& fadedPalette, uint8_t step);
// All 256 DAC entries from FadedPalette, from entry 0.
void loadFadedPalette(MusicContext& show, const FullPicturePaletteBytes& fadedPalette);
}  // namespace full_picture

}  // namespace show
