#pragma once
// The particle tunnel: up to 1,750 single-pixel particles fly at the viewer in perspective, born
// again at the tunnel's wandering mouth in one of seven cross-section shapes.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show::builtin {
extern const uint8_t TunnelSine[1440];  // 360 signed 32-bit little-endian entries
}  // namespace show::builtin

namespace show::tunnel {

constexpr uint16_t kMaxParticles = 1750;
constexpr uint16_t kInitialParticleCount = 25;
constexpr uint16_t kParticleGrowth = 50;
constexpr uint16_t kSlowFramePenalty = 175;
constexpr uint16_t kShapePoints = 500;
constexpr uint16_t kShapeCount = 7;
constexpr uint16_t kShapeCursorWrap = 450;
constexpr uint16_t kShapeFrames = 70;
// The part runs until its frames add up to this many.
constexpr uint16_t kTotalFramesEnd = 730;
constexpr uint16_t kPathXLength = 2250;
constexpr uint16_t kPathYLength = 1900;
constexpr uint16_t kPathRestart = 500;
constexpr uint16_t kDepthCount = 1900;
constexpr int32_t kPerspectiveDistance = 33;
constexpr uint16_t kDepthStep = 6;
constexpr uint16_t kSineEntries = 360;
constexpr uint16_t kPageWidth = 320;
constexpr uint16_t kPageHeight = 200;
constexpr uint16_t kLinePitch = 320;        // bytes per line and plane with CRTC Offset A0h
constexpr uint16_t kSecondPageStart = 80;   // bytes 80 to 159 of every line

// Byte offsets of the data inside the part's 64 KB block; each starts on a paragraph.
struct BlockLayout {
    static constexpr uint16_t kEraseLists = 0;          // two lists of 1,750 words
    static constexpr uint16_t kEraseListBytes = 3504;
    static constexpr uint16_t kShapes = 7008;           // 3,500 points of two words
    static constexpr uint16_t kParticles = 21008;       // 1,750 records of ten bytes
    static constexpr uint16_t kRotated = 38512;
    static constexpr uint16_t kPathX = 56016;
    static constexpr uint16_t kPathY = 58272;
    static constexpr uint16_t kDepthColours = 60176;
    static constexpr uint16_t kPalette = 62080;         // on its way to the DAC
};

struct TunnelState {
    uint16_t ParticleCount = kInitialParticleCount;
    bool Growing = true;
    uint16_t TunnelAngle = 0;
    uint16_t SpawnDepth = 750;
    uint16_t ShapeIndex = 0;
    uint16_t ShapeBase = 0;    // byte offset of the current shape's first point
    uint16_t ShapeCursor = 0;
    uint16_t ShapeTimer = 0;
    uint16_t PathCursorX = 0;
    uint16_t PathCursorY = 0;
    uint16_t ElapsedFrames = 0;
    uint16_t TotalFrames = 0;
    uint16_t TunnelPage = 0;
    std::array<uint16_t, 2> EraseCounts{};  // entries in each page's erase list
};

// Shapes in the order they follow each other, as byte offsets of their first points.
constexpr std::array<uint16_t, 12> ShapeSequence{0, 2000, 4000, 6000, 8000, 10000, 12000, 10000, 8000, 6000, 4000, 2000};

int32_t tunnelSine(uint16_t index);

struct TurnedPoint {
    int16_t x, y;
};
// Turns (x, y) by the angle whose sine is s and whose c = sine of the angle less 90 degrees; the
// shift by 9 also halves the offset.
TurnedPoint turnPoint(int16_t x, int16_t y, int32_t s, int32_t c);
// A screen coordinate in perspective, taken as unsigned so that one test rejects both sides.
uint16_t projectAxis(int16_t offset, int16_t z, int16_t centre);

// The steps of one iteration; `block` is the start of the part's block in conventional memory.
void flipTunnelPage(MusicContext& show, TunnelState& state);
void eraseParticles(MusicContext& show, TunnelState& state, uint8_t* block);
void rotateParticles(TunnelState& state, uint8_t* block);
void advanceParticles(TunnelState& state, uint8_t* block);
void plotParticles(MusicContext& show, TunnelState& state, uint8_t* block);
void changeShape(TunnelState& state);
void controlParticleCount(TunnelState& state);

}  // namespace show::tunnel
