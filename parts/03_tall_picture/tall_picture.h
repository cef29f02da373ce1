#pragma once
// The 400-line picture: a 320 × 230 picture shown with scan doubling off, one picture row per
// scan line, between black bands; it fades in, holds and fades out with the music.
#include <array>
#include <cstdint>

#include "kernel/palette_fade.h"
#include "music/music_context.h"

namespace show::builtin {
extern const uint8_t Picture400Palette[768];
}  // namespace show::builtin

namespace show::tall_picture {

// This part's palette fade from black (paletteFadeInStep).
struct FadeState {
    DacPalette FadeTargetPalette{};
    DacPalette FadeWorkPalette{};
};

// Frames of each fade, in and out, one step each.
constexpr int kFadeSteps = 64;

constexpr uint16_t kPictureWidth = 320;
constexpr uint16_t kPictureRows = 230;
// The picture's first scan line; as many black lines stay below it.
constexpr uint16_t kFirstPictureLine = 85;

// Writes the picture's palette with every component lowered by `amount`, never below 0.
void writeLoweredPalette(MusicContext& show, uint8_t amount);

}  // namespace show::tall_picture
