#pragma once
// The opening picture: fades in, has four pieces stamped onto it, and is wiped away by a smear
// that grows up from the bottom of the screen.
#include <array>
#include <cstdint>

#include "kernel/palette_fade.h"
#include "music/music_context.h"

namespace show::builtin {
extern const uint8_t OpeningPalette[768];
}  // namespace show::builtin

namespace show::opening {

// This part's palette fade from black (paletteFadeInStep).
struct FadeState {
    DacPalette FadeTargetPalette{};
    DacPalette FadeWorkPalette{};
};

// Frames of the fade from black, one step each.
constexpr int kFadeSteps = 64;

struct OverlayPiece {
    uint16_t sourceColumn, sourceRow, width, screenColumn, screenRow;
};
constexpr uint16_t kPieceRows = 45;
constexpr std::array<OverlayPiece, 4> kOverlayPieces{{
    {0, 0, 153, 80, 11},
    {153, 0, 98, 110, 53},
    {251, 0, 40, 140, 93},
    {0, 46, 150, 95, 136},
}};

constexpr int kFramesBetweenPieces = 70;
// The frames from the first stamp to the wait for the wipe.
constexpr int kStampFrames = (static_cast<int>(kOverlayPieces.size()) - 1) * kFramesBetweenPieces;

constexpr uint16_t kSmearFrames = 327;
// Scan lines counted in every smear frame: the cut sits after line 328 − SmearDepth.
constexpr uint16_t kSmearCountedLines = 328;

// Draws overlay piece `piece` (0 to 3) from the sheet at `sheet` (320 bytes a row) onto the screen.
void stampPiece(MusicContext& show, const uint8_t* sheet, int piece);
void smearWipe(MusicContext& show);

}  // namespace show::opening
