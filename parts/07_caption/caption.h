#pragma once
// The caption mosaic: "TEXTMODE PLASMA?" across the middle of the screen, fading in while it
// sharpens from coarse blocks to full detail, then fading out.
#include <array>
#include <cstdint>

#include "kernel/palette_fade.h"
#include "music/music_context.h"

namespace show::builtin {
extern const uint8_t CaptionPicture[9920];  // 320 x 31, colours 0 to 15
extern const uint8_t CaptionPalette[768];
}  // namespace show::builtin

namespace show {

constexpr int kCaptionWidth = 320;
constexpr int kCaptionRows = 31;
constexpr int kCaptionBandTop = 80;  // screen row of caption row 0
constexpr int16_t kMosaicFullDetail = 8;
// The fade in takes three frames a step and ends on the sharp caption, held on its own before
// the part waits for its fade out (a frame a step).
constexpr int kCaptionFadeSteps = 64;
constexpr int kCaptionFramesPerFadeStep = 3;
constexpr int kCaptionSharpHoldFrames = 30;
constexpr int kCaptionMosaicFrames = kCaptionFadeSteps * kCaptionFramesPerFadeStep + kCaptionSharpHoldFrames;

struct CaptionState {
    int16_t MosaicScale = 200;  // block size in pixels is MosaicScale / 8
    DacPalette FadeWorkPalette{};  // the fade in towards CaptionPalette
};

// The 16-bit step whose carries decide when the mosaic takes a new sample: the low 16 bits of
// -(524,288 div scale); 0 (never carries) at full detail.
uint16_t mosaicStep(int16_t scale);
// Draws the band at the current scale, then brings the scale one step nearer full detail.
void drawMosaic(MusicContext& show, CaptionState& state);


}  // namespace show
