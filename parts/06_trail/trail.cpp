/*
 * Draws a trail of grey shapes along a wandering, wave-built path on a wide unchained screen with
 * two pages at offsets 0 and 8000h. Start-up reads the shape lists into one 64 KB block, builds
 * their line-mirrored copy in a second, copies the wave table into TrailState and loads a grey
 * ramp. Each frame flips pages, erases the shapes this page drew two frames before by drawing them
 * again in colour 0, and draws the pending places in the colour of their index. It then computes
 * the path and chooses the next places. Shapes are stored place after place, so each pass walks
 * all places in order.
 */
#include "parts/06_trail/trail.h"

#include <algorithm>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/unchained_mode.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "machine/memory.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint32_t kTrailShapesOffset = layout::asset("TrailShapes").offset;
constexpr uint32_t kTrailShapesBytes = layout::asset("TrailShapes").length;
constexpr uint32_t kTrailWaveTableOffset = layout::asset("TrailWaveTable").offset;
constexpr uint16_t kBlockParagraphs = 0x1000;  // 64 KB
constexpr int kTrailLists = kTrailPlaces * kTrailListsPerShape;
constexpr uint16_t kMirrorLine = kTrailPageLines - 1;  // line q goes to 296 - q (about line 148)

constexpr uint16_t kSecondPage = 0x8000;
// The 320 x 200 window starts 48 lines down and 15 bytes (60 pixels) in: 48 x 110 + 15.
constexpr uint16_t kVisibleWindowStart = 0x14AF;
constexpr uint8_t kTrailCrtcOffset = 0x37;  // 110 bytes per line

constexpr uint16_t kCueOrder = 13;
constexpr uint16_t kTrailFeedFrames = 640;  // from here on the stream is no longer fed
constexpr int kTrailPlaceStride = 7;
constexpr uint16_t kTrailHeadCycleStart = 143;
constexpr uint16_t kPixelsPerLine = kTrailLineBytes * 4;

uint16_t readWord(const uint8_t* bytes, uint16_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[static_cast<uint16_t>(at + 1)] << 8));
}

// A list's point count, cut to the points that lie within the shape data read from the asset
// file. The lists fill those bytes exactly, so sound data is never cut; a damaged count (up to
// FFFFh) would otherwise walk the whole 64 KB block again and again, every frame. Cut, the
// lists of one walk over the 150 shapes hold at most the block's 23,732 points.
uint16_t listPoints(const uint8_t* shapes, uint16_t at) {
    const uint32_t pointsFrom = at + 2u;
    if (pointsFrom >= kTrailShapesBytes) return 0;
    return static_cast<uint16_t>(std::min<uint32_t>(readWord(shapes, at), (kTrailShapesBytes - pointsFrom) / 2));
}

// The page being drawn; flipTrailPage shows the other one.
uint16_t drawingPageBase(const TrailState& state) { return state.PageFlag ? kSecondPage : 0; }

// Entry i gets grey 109 x i / 256 in all three components, e.g. 42 for entry 100; entry 0 is
// black, which is why colour 0 erases.
void loadGreyRamp(MusicContext& show) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (int i = 0; i < kTrailPlaces; ++i) {
        const uint8_t grey = static_cast<uint8_t>(109 * i / 256);
        for (int component = 0; component < 3; ++component) m.out8(kDacDataPort, grey);
    }
}

void blackenDac(MusicContext& show) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (int i = 0; i < 256 * 3; ++i) m.out8(kDacDataPort, 0);
}

}  // namespace

// Keeps the byte within its line and moves the line to kMirrorLine minus the line: with L bytes a
// line, 3L + 5 becomes (kMirrorLine - 3)L + 5.
uint16_t mirrorTrailOffset(uint16_t offset) {
    return static_cast<uint16_t>((kMirrorLine - offset / kTrailLineBytes) * kTrailLineBytes +
                                 offset % kTrailLineBytes);
}

// Walks every list in stored order; the mirror block gets the same layout, count words copied and
// points mirrored, so one list offset serves both blocks.
void buildTrailMirrorShapes(MusicContext& show, const TrailState& state) {
    const uint8_t* shapes = show.machine.memory().ram(state.ShapesSegment);
    uint8_t* mirror = show.machine.memory().ram(state.MirrorShapesSegment);
    uint16_t at = 0;
    for (int list = 0; list < kTrailLists; ++list) {
        const uint16_t count = listPoints(shapes, at);
        mirror[at] = shapes[at];
        mirror[static_cast<uint16_t>(at + 1)] = shapes[static_cast<uint16_t>(at + 1)];
        at = static_cast<uint16_t>(at + 2);
        for (uint16_t i = 0; i < count; ++i, at = static_cast<uint16_t>(at + 2)) {
            const uint16_t mirrored = mirrorTrailOffset(readWord(shapes, at));
            mirror[at] = static_cast<uint8_t>(mirrored);
            mirror[static_cast<uint16_t>(at + 1)] = static_cast<uint8_t>(mirrored >> 8);
        }
    }
}

// The low two bits of `position` pick the first plane. Each list is plotted from both blocks into
// one plane, and each next list lies one pixel right, stepping a byte after plane 3: position 13
// gives planes 1, 2, 3 of byte 3, then plane 0 of byte 4. Returns where the next shape's lists
// start.
uint16_t drawTrailShape(MusicContext& show, const TrailState& state, uint16_t lists, uint16_t position, uint8_t colour) {
    auto& m = show.machine;
    auto& memory = m.memory();
    const uint8_t* shapes = memory.ram(state.ShapesSegment);
    const uint8_t* mirror = memory.ram(state.MirrorShapesSegment);
    uint8_t plane = position & 3;
    // Arithmetic shift: a negative position reaches bytes to the left of the home byte.
    uint16_t currentByte =
        static_cast<uint16_t>((static_cast<int16_t>(position) >> 2) + drawingPageBase(state));
    auto plot = [&](const uint8_t* block, uint16_t at, uint16_t count) {
        for (uint16_t i = 0; i < count; ++i, at = static_cast<uint16_t>(at + 2)) {
            const uint16_t target = static_cast<uint16_t>(currentByte + readWord(block, at));
            memory.write8(machine::linearAddress(kVideoSegment, target), colour);
        }
    };
    for (int list = 0; list < kTrailListsPerShape; ++list) {
        const uint16_t count = listPoints(shapes, lists);
        const uint16_t points = static_cast<uint16_t>(lists + 2);
        m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | ((1u << plane) << 8)));
        plot(mirror, points, count);
        plot(shapes, points, count);
        lists = static_cast<uint16_t>(points + 2 * count);
        if (++plane == 4) {
            plane = 0;
            ++currentByte;
        }
    }
    return lists;
}

// Uses the same clipped counts as drawTrailShape, so both keep the list offset in step.
uint16_t skipTrailShape(MusicContext& show, const TrailState& state, uint16_t lists) {
    const uint8_t* shapes = show.machine.memory().ram(state.ShapesSegment);
    for (int list = 0; list < kTrailListsPerShape; ++list)
        lists = static_cast<uint16_t>(lists + 2 + 2 * listPoints(shapes, lists));
    return lists;
}

// Fills TrailPath from the last place down to 0; the last place sits at offset 0 and each earlier
// one adds two wave values to x and two to y. Per place the phases step by 3, 1, -3 and 1, and per
// frame by 10, -2, 2 and 6, which moves the whole path.
void computeTrailPath(TrailState& state) {
    auto wave = [&](uint16_t phase) { return static_cast<int16_t>(state.TrailWaveTable[phase % kTrailWaveEntries]); };
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t a = state.TrailPhases[0];
    uint16_t b = state.TrailPhases[1];
    uint16_t c = state.TrailPhases[2];
    uint16_t d = state.TrailPhases[3];
    for (int e = kTrailPlaces - 1; e >= 0; --e) {
        // 8.8 fixed point: the whole pixels are the signed high bytes.
        const int16_t shiftRight = static_cast<int8_t>(x >> 8);
        const int16_t shiftDown = static_cast<int8_t>(y >> 8);
        state.TrailPath[e] = static_cast<uint16_t>(shiftDown * kPixelsPerLine + shiftRight);
        x = static_cast<uint16_t>(x + wave(a) + wave(b));
        y = static_cast<uint16_t>(y + wave(c) + wave(d));
        a = static_cast<uint16_t>(a + 3);
        b = static_cast<uint16_t>(b + 1);
        c = static_cast<uint16_t>(c - 3);
        d = static_cast<uint16_t>(d + 1);
    }
    auto& phases = state.TrailPhases;
    phases[0] = static_cast<uint16_t>(phases[0] + 10);
    phases[1] = static_cast<uint16_t>(phases[1] - 2);
    phases[2] = static_cast<uint16_t>(phases[2] + 2);
    phases[3] = static_cast<uint16_t>(phases[3] + 6);
}

// Marks up to TrailLength places for drawing, from TrailHead back in steps of 7. After the last
// place the head returns to 143, and from frame 640 on each return shortens the trail by one until
// none is drawn.
void chooseTrailPlaces(TrailState& state, uint16_t frame) {
    if (state.TrailLength != 0) {
        int chosen = 0;
        for (int e = state.TrailHead; e >= 0 && chosen < state.TrailLength; e -= kTrailPlaceStride, ++chosen)
            state.PendingPositions[e] = state.TrailPath[e];
    }
    if (++state.TrailHead == kTrailPlaces) {
        if (frame >= kTrailFeedFrames && state.TrailLength != 0) --state.TrailLength;
        state.TrailHead = kTrailHeadCycleStart;
    }
}

void flipTrailPage(MusicContext& show, TrailState& state) {
    state.PageFlag ^= 1;
    // Shows the page not being drawn, moved to the visible window.
    setDisplayStart(show, static_cast<uint16_t>((drawingPageBase(state) ^ kSecondPage) + kVisibleWindowStart));
}

void runTrail(MusicContext& show) {
    auto& m = show.machine;
    TrailState state;

    setColourSelect(show, 0);
    setDisplayStart(show, 0);
    // Black from the start, so setting up shows nothing.
    blackenDac(show);

    state.ShapesSegment = allocParagraphs(show, kBlockParagraphs);
    state.MirrorShapesSegment = allocParagraphs(show, kBlockParagraphs);
    readAsset(show, kTrailShapesOffset, kTrailShapesBytes, state.ShapesSegment);
    // The wave table passes through the second block, which the mirrored lists fill later.
    const uint16_t waveScratch = state.MirrorShapesSegment;
    readAsset(show, kTrailWaveTableOffset, kTrailWaveEntries, waveScratch);
    const uint8_t* wave = m.memory().ram(waveScratch);
    // Copied out before buildTrailMirrorShapes overwrites the scratch block.
    for (uint16_t i = 0; i < kTrailWaveEntries; ++i) state.TrailWaveTable[i] = static_cast<int8_t>(wave[i]);

    setUnchainedMode(show);
    buildTrailMirrorShapes(show, state);
    flipTrailPage(show, state);
    m.out16(kCrtcIndexPort, static_cast<uint16_t>(kCrtcOffset | (kTrailCrtcOffset << 8)));
    loadGreyRamp(show);

    waitOrderPosition(show, kCueOrder);

    for (state.FrameNumber = 0; state.FrameNumber < kTrailFrames; ++state.FrameNumber) {
        flipTrailPage(show, state);
        resetFrameCounter(show);
        waitFrame(show);

        // Positions drawn on this page two frames ago; drawing them in colour 0 clears their
        // pixels, and undrawn places are skipped to keep the list offset in step.
        auto& drawn = state.DrawnPositions[state.PageFlag];
        uint16_t lists = 0;
        for (int s = 0; s < kTrailPlaces; ++s)
            lists = drawn[s] != kTrailNotDrawn ? drawTrailShape(show, state, lists, drawn[s], 0)
                                               : skipTrailShape(show, state, lists);
        // The pending places become this page's record for its next erase, then are cleared once
        // drawn.
        drawn = state.PendingPositions;
        lists = 0;
        for (int s = 0; s < kTrailPlaces; ++s) {
            const uint16_t position = state.PendingPositions[s];
            lists = position != kTrailNotDrawn
                        ? drawTrailShape(show, state, lists, position, static_cast<uint8_t>(s))
                        : skipTrailShape(show, state, lists);
            state.PendingPositions[s] = kTrailNotDrawn;
        }
        // Places chosen here are drawn in the next frame.
        computeTrailPath(state);
        chooseTrailPlaces(state, state.FrameNumber);
    }

    state.FrameNumber = 0;
    freeParagraphs(show, state.ShapesSegment);
    freeParagraphs(show, state.MirrorShapesSegment);
}

}  // namespace show
