#pragma once
// The shape trail: 150 grey shapes on a wriggling curve that winds out from an anchor, drawn
// from precomputed point lists in a wide, double-buffered page of the unchained mode, each shape
// also mirrored about the page's middle line.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show {

constexpr int kTrailPlaces = 150;
constexpr int kTrailListsPerShape = 4;
constexpr uint16_t kTrailNotDrawn = 0x8000;
constexpr uint16_t kTrailLineBytes = 110;  // 440 pixels across four planes
constexpr uint16_t kTrailPageLines = 297;
constexpr uint16_t kTrailWaveEntries = 2048;
constexpr uint16_t kTrailFrames = 890;

struct TrailState {
    uint16_t ShapesSegment = 0;        // TrailShapes
    uint16_t MirrorShapesSegment = 0;  // TrailMirrorShapes, same counts and layout
    std::array<int8_t, kTrailWaveEntries> TrailWaveTable{};

    std::array<uint16_t, kTrailPlaces> TrailPath{};
    std::array<uint16_t, kTrailPlaces> PendingPositions{};
    std::array<std::array<uint16_t, kTrailPlaces>, 2> DrawnPositions{};
    std::array<uint16_t, 4> TrailPhases{};  // A, B, C, D
    uint16_t TrailHead = 0;
    uint16_t TrailLength = 25;
    uint8_t PageFlag = 0;
    uint16_t FrameNumber = 0;

    TrailState() {
        PendingPositions.fill(kTrailNotDrawn);
        for (auto& drawn : DrawnPositions) drawn.fill(kTrailNotDrawn);
    }
};

// The mirrored place of a point offset: line q of the page goes to line 296 - q.
uint16_t mirrorTrailOffset(uint16_t offset);
// Copies the 600 lists of TrailShapes into TrailMirrorShapes with every offset mirrored.
void buildTrailMirrorShapes(MusicContext& show, const TrailState& state);

// Plots the shape whose four lists start at byte `lists` of both shape blocks, at `position`
// (a signed linear pixel displacement) in `colour`, on the drawing page; returns the byte where
// the next shape's lists start.
uint16_t drawTrailShape(MusicContext& show, const TrailState& state, uint16_t lists, uint16_t position, uint8_t colour);
// Where the lists after the shape at `lists` start, without drawing.
uint16_t skipTrailShape(MusicContext& show, const TrailState& state, uint16_t lists);

void computeTrailPath(TrailState& state);
void chooseTrailPlaces(TrailState& state, uint16_t frame);
void flipTrailPage(MusicContext& show, TrailState& state);

}  // namespace show
