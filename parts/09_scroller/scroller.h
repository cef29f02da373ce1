#pragma once
// The wave scroller: a line of filled letters, stored as per-column edge lists, lifted by two
// waves and reshaped by a moving table of column profiles; each frame's image goes into one bit
// plane and the colour select turns with it, so the last four images show as a trail.
#include <array>
#include <cstdint>
#include <string_view>

#include "music/music_context.h"

namespace show {

constexpr int kScrollerWidth = 320;
constexpr int kScrollerLines = 400;
constexpr int kScrollerGroups = kScrollerWidth / 32;
constexpr uint16_t kScrollerGroupBytes = 2048;  // 512 slots of 32 bits
constexpr uint16_t kScrollerEdgeBufferBytes = kScrollerGroups * kScrollerGroupBytes;
constexpr uint16_t kGlyphRingBytes = 4096;      // 512 columns of 8 bytes
constexpr uint16_t kScrollerBytesPerLine = 40;  // one plane of mode 0Dh
constexpr uint8_t kNoEdge = 0x1F;
constexpr uint8_t kScrollerTextEnd = 0xFF;
constexpr uint16_t kScrollerTextLength = 205;

// The text, with its end byte.
extern const std::array<uint8_t, kScrollerTextLength + 1> ScrollerText;
// Glyph of a reduced character code (see glyphOfCharacter).
extern const std::array<uint8_t, 64> GlyphIndexTable;

// Glyph number of a character of the text: codes 40h-7Fh keep their low five bits.
uint8_t glyphOfCharacter(uint8_t code);

struct ScrollerState {
    uint16_t RingWritePos = 0;
    uint16_t GlyphColumnPtr = 0x2700;  // glyph 39, column 0
    uint8_t GapCountdown = 31;
    uint16_t TextPos = 0;
    uint16_t ProfilePhase = 0x3000;
    struct {
        uint16_t B = 0;
        uint16_t S = 0;
    } ScrollerWavePhases;
    uint8_t TrailSelect = 0;
    bool ScrollerEnd = false;
    std::array<uint8_t, kScrollerWidth> ColumnBases{};

    // The part's blocks in conventional memory.
    uint8_t* glyphRing = nullptr;      // kGlyphRingBytes used
    uint8_t* edgeBuffer = nullptr;     // kScrollerEdgeBufferBytes
    const uint8_t* font = nullptr;     // ScrollerFont, 40 glyphs of 256 bytes
    const uint8_t* profiles = nullptr; // ColumnProfiles, 1,024 records of 32 bytes
    const uint8_t* wave = nullptr;     // ScrollerWave, 1,024 bytes
};

void computeColumnBases(ScrollerState& state);
void renderScrollerEdges(ScrollerState& state);
// XOR down each 32-pixel group of the edge buffer into video memory (planes enabled by the
// map mask), clearing the edge slots it reads.
void xorFillColumns(MusicContext& show, uint8_t* edgeBuffer);
void feedGlyphColumn(ScrollerState& state);
void scrollStep(ScrollerState& state);

}  // namespace show
