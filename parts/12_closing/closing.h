#pragma once
// The closing text: pages of words glide in over a still picture and two layers of drifting
// dots, each layer in its own bit plane; at the end picture and music fade out together.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show {

constexpr uint16_t kClosingTextLength = 641;
constexpr uint16_t kClosingLineChars = 20;
constexpr uint16_t kClosingPageLines = 8;
constexpr uint16_t kClosingLineBytes = 1280;  // 32 rows of 40 bytes
constexpr uint16_t kClosingBlockBytes = kClosingPageLines * kClosingLineBytes;
constexpr uint16_t kClosingPageFrames = 1050;
constexpr uint16_t kClosingWipeStart = 1000;
constexpr uint8_t kClosingFullLevel = 64;

// 24 lines of 20 characters, one space, then 160 zero bytes.
extern const std::array<uint8_t, kClosingTextLength> ClosingText;
// 16 colours, indexed by the four layer bits (picture, back dots, front dots, text).
extern const std::array<uint8_t, 48> ClosingColours;

// Glyph of a character: 40h and up keep their low five bits, the rest their low six.
uint8_t closingGlyphOf(uint8_t code);

struct ClosingState {
    uint16_t ClosingPage = 0;
    std::array<int32_t, 4> StarOffsets{};  // A, B, C, D in eighths of a pixel
    uint16_t BlockCounter = 0;
    uint16_t TextPosition = 0;
    uint16_t ClosingFadeLevel = 0;
    bool ClosingFadeOut = false;

    // The part's blocks in conventional memory.
    const uint8_t* lineCurve = nullptr;   // 256 signed 16-bit values
    const uint8_t* font = nullptr;        // 64 glyphs of 32 rows of 2 bytes
    const uint8_t* starList = nullptr;    // 256 16-bit pixel positions
    uint8_t* starEraseLists = nullptr;    // two lists of 512 16-bit offsets
    uint8_t* textBlockBuffer = nullptr;   // 8 lines of kClosingLineBytes
};

// Writes the palette at the current level, then moves the level one step towards its goal.
void closingFadeStep(MusicContext& show, ClosingState& state);
// The next 160 characters into the text block buffer.
void renderTextBlock(ClosingState& state);
// A text line (or zeros when `line` is null) into plane 3 of the page being drawn, at the row
// the motion curve gives for step `step` above base row `baseRow`.
void placeTextLine(MusicContext& show, const ClosingState& state, const uint8_t* line, int32_t step, int16_t baseRow);
// The comb wipe of one frame: one byte per buffer row, even rows from the left, odd from the right.
void wipeTextBlock(uint8_t* textBlockBuffer, uint16_t blockCounter);

}  // namespace show
