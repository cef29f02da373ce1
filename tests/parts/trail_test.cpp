/*
 * Tests the trail part's shape drawing, mirroring, place choice and path computation, then runs
 * the whole part. TrailRig puts the VGA in unchained mode and builds a shapes block of
 * count-prefixed offset lists, four lists per place, plus a mirrored copy. drawTrailShape reads
 * both blocks together, so each point is plotted twice. Offsets are plane bytes on 110-byte lines,
 * that is 440 pixels per line. chooseTrailPlaces copies chosen TrailPath entries into
 * PendingPositions, and computeTrailPath fills TrailPath from the wave table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cue_harness.h"
#include "kernel/unchained_mode.h"
#include "layout/asset_layout.h"
#include "parts/06_trail/trail.h"
#include "parts/parts.h"
#include "reference_frames.h"

namespace {

using show::TrailState;

constexpr uint16_t kLine = 110;  // bytes per line in each plane

// A machine in the unchained mode with two shape blocks holding `lists` (count, offsets...) for
// the first shapes and empty lists for the rest.
struct TrailRig {
    // Allocates two 64 KB blocks of 0x1000 paragraphs each. Every list of every place is written
    // as a count word followed by that many offset words, packed with no gaps, so a list's
    // position depends on all counts before it. Lists not given get count 0. The mirror block is
    // built last, from the finished shapes.
    explicit TrailRig(const std::vector<std::vector<uint16_t>>& lists) {
        auto& m = test.machine();
        show::setUnchainedMode(test.theShow());
        state.ShapesSegment = m.dos().allocate(0x1000).ax;
        state.MirrorShapesSegment = m.dos().allocate(0x1000).ax;
        uint8_t* shapes = m.memory().ram(state.ShapesSegment);
        size_t at = 0;
        for (int list = 0; list < show::kTrailPlaces * show::kTrailListsPerShape; ++list) {
            const std::vector<uint16_t> points = list < static_cast<int>(lists.size()) ? lists[list] : std::vector<uint16_t>{};
            auto put = [&](uint16_t word) {
                shapes[at++] = static_cast<uint8_t>(word);
                shapes[at++] = static_cast<uint8_t>(word >> 8);
            };
            put(static_cast<uint16_t>(points.size()));
            for (uint16_t p : points) put(p);
        }
        show::buildTrailMirrorShapes(test.theShow(), state);
    }
    // One byte of one plane, which is one pixel's colour index in unchained mode.
    uint8_t pixel(int plane, uint16_t offset) { return test.machine().vga().state().planeByte(plane, offset); }
    // Counts non-zero bytes over all of video memory, that is every plotted pixel on every page.
    int litPixels() {
        const auto& vram = test.machine().vga().state().vram;
        return static_cast<int>(std::count_if(vram.begin(), vram.end(), [](uint8_t b) { return b != 0; }));
    }

    testing_support::TestShowOf<show::MusicContext> test;
    TrailState state;
};

TEST(TrailMirror, MirrorsEveryOffsetAboutLine148) {
    EXPECT_EQ(show::mirrorTrailOffset(0), 296 * kLine);
    EXPECT_EQ(show::mirrorTrailOffset(148 * kLine + 7), 148 * kLine + 7);
    EXPECT_EQ(show::mirrorTrailOffset(10 * kLine + 109), 286 * kLine + 109);
    EXPECT_EQ(show::mirrorTrailOffset(296 * kLine + 3), 3);

    TrailRig rig({{5 * kLine + 2, 150 * kLine}, {}, {296 * kLine}});
    const uint8_t* shapes = rig.test.machine().memory().ram(rig.state.ShapesSegment);
    const uint8_t* mirror = rig.test.machine().memory().ram(rig.state.MirrorShapesSegment);
    auto word = [](const uint8_t* b, int at) { return b[at] | (b[at + 1] << 8); };
    // Same counts at the same places, offsets mirrored.
    EXPECT_EQ(word(mirror, 0), 2);
    EXPECT_EQ(word(mirror, 2), 291 * kLine + 2);
    EXPECT_EQ(word(mirror, 4), 146 * kLine);
    EXPECT_EQ(word(mirror, 6), 0);
    EXPECT_EQ(word(mirror, 8), 1);
    EXPECT_EQ(word(mirror, 10), 0);
    // The empty lists after the third have identical bytes in both blocks.
    for (int at = 12; at < 12 + 2 * 600; ++at) EXPECT_EQ(mirror[at], shapes[at]) << "byte " << at;
}

TEST(DrawTrailShape, PlacesEachListInItsPlaneAtTheShiftedByte) {
    // One point per list at home byte 1000: list j is pixel column 4000 + j.
    const uint16_t home = 20 * kLine + 30;
    // A position adds its pixel count to the point's pixel. List j's point is drawn in plane (j +
    // position) mod 4 at byte home + floor((j + position) / 4). For −441 and list 0, floor(−441 /
    // 4) = −111, one line and one byte back, in plane 3.
    TrailRig rig({{home}, {home}, {home}, {home}});
    struct Case {
        int16_t position;
        std::array<int, 4> planes;
        std::array<int, 4> byteShift;  // from the home byte, for lists 0 to 3
    };
    const std::vector<Case> cases{
        {0, {0, 1, 2, 3}, {0, 0, 0, 0}},
        {1, {1, 2, 3, 0}, {0, 0, 0, 1}},
        {-1, {3, 0, 1, 2}, {-1, 0, 0, 0}},  // floor(-1 / 4) = -1 for list 0 only
        {-4, {0, 1, 2, 3}, {-1, -1, -1, -1}},
        {-5, {3, 0, 1, 2}, {-2, -1, -1, -1}},
        {440, {0, 1, 2, 3}, {kLine, kLine, kLine, kLine}},
        {-441, {3, 0, 1, 2}, {-kLine - 1, -kLine, -kLine, -kLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto& vram = rig.test.machine().vga().state().vram;
        // Video memory is cleared for each case, so the count of lit pixels covers only this draw.
        std::fill(vram.begin(), vram.end(), 0);
        const uint16_t next = show::drawTrailShape(rig.test.theShow(), rig.state, 0, static_cast<uint16_t>(c.position), 77);
        EXPECT_EQ(next, 4 * 4) << "the four lists of one point each";
        for (int j = 0; j < 4; ++j) {
            const uint16_t at = static_cast<uint16_t>(home + c.byteShift[j]);
            EXPECT_EQ(rig.pixel(c.planes[j], at), 77) << "list " << j;
            // The mirrored point moves by the same byte shift and plane; it is not reflected.
            EXPECT_EQ(rig.pixel(c.planes[j], show::mirrorTrailOffset(home) + c.byteShift[j]), 77) << "mirror of list " << j;
        }
        // Four points and their four mirrors are lit.
        EXPECT_EQ(rig.litPixels(), 8);
    }
}

TEST(DrawTrailShape, DrawsOnTheSecondPageAndWrapsAtTheEndOfTheWindow) {
    // With PageFlag 1 the offset 0x7FFF is drawn at 0x8000 + 0x7FFF = 0xFFFF in the plane.
    TrailRig rig({std::vector<uint16_t>{0xFFFF - 0x8000}});  // one point in list 0, one byte before the window's end
    rig.state.PageFlag = 1;            // page at 8000h
    show::drawTrailShape(rig.test.theShow(), rig.state, 0, 0, 9);
    EXPECT_EQ(rig.pixel(0, 0xFFFF), 9);
    // Position 4 moves list 0 one byte on, and the sum 0x10000 wraps in 16 bits to byte 0.
    show::drawTrailShape(rig.test.theShow(), rig.state, 0, 4, 10);  // one byte further: wraps to 0
    EXPECT_EQ(rig.pixel(0, 0x0000), 10);
}

TEST(DrawTrailShape, WalksOverEmptyListsAndSkippedShapes) {
    const uint16_t home = 30 * kLine;
    // Shape 0: lists of 2, 0, 1, 0 points; shape 1: one point in list 2.
    TrailRig rig({{home, home + 1}, {}, {home + 2}, {}, {}, {}, {home + 3}, {}});
    auto& show = rig.test.theShow();
    // Shape 0 takes four count words plus three offset words, 14 bytes, and that is the value
    // returned as the next shape's start.
    EXPECT_EQ(show::skipTrailShape(show, rig.state, 0), 2 + 4 + 2 + 2 + 2 + 2);
    const uint16_t second = show::skipTrailShape(show, rig.state, 0);
    // From there shape 1 is three empty lists and one list of one point: 2 + 2 + 4 + 2 bytes.
    EXPECT_EQ(show::drawTrailShape(show, rig.state, second, 0, 5), second + 2 + 2 + 4 + 2);
    // The point sits in list 2, so at position 0 it lands in plane 2.
    EXPECT_EQ(rig.pixel(2, home + 3), 5);
    EXPECT_EQ(rig.litPixels(), 2);  // the point and its mirror, nothing of shape 0
}

TEST(DrawTrailShape, DamagedCountsAreCutToTheShapeDataRead) {
    // The whole 64 KB block filled with FFh, as a damaged data file would give: counts of 65,535.
    TrailRig rig({});
    auto& show = rig.test.theShow();
    uint8_t* shapes = rig.test.machine().memory().ram(rig.state.ShapesSegment);
    // Overwrites the rig's lists, and the mirror is rebuilt from the damaged data.
    std::fill(shapes, shapes + 0x10000, 0xFF);
    show::buildTrailMirrorShapes(show, rig.state);
    // One pass over the 150 places, each drawn, plots no more points than the 47,464 bytes of
    // shape data hold: the walk's bytes less its 600 count words.
    constexpr uint32_t kShapeDataBytes = layout::asset("TrailShapes").length;
    uint16_t lists = 0;
    for (int place = 0; place < show::kTrailPlaces; ++place) {
        lists = show::drawTrailShape(show, rig.state, lists, 0, 1);
        // The bytes taken by the count words of all places so far; whatever lists holds beyond
        // these is point data read.
        const uint32_t countBytes = 2u * show::kTrailListsPerShape * (place + 1);
        ASSERT_LE(lists - countBytes, kShapeDataBytes) << "place " << place;
    }
    // On the same damaged block, skipping and drawing one place walk the same number of bytes.
    EXPECT_EQ(show::skipTrailShape(show, rig.state, 0), show::drawTrailShape(show, rig.state, 0, 0, 1));
}

// Returns the places that have a pending position, from the highest down, the order the cases list
// them in.
std::vector<int> chosenPlaces(TrailState& state) {
    std::vector<int> places;
    for (int e = show::kTrailPlaces - 1; e >= 0; --e)
        if (state.PendingPositions[e] != show::kTrailNotDrawn) places.push_back(e);
    return places;
}

TEST(ChooseTrailPlaces, ChoosesEverySeventhPlaceFromTheHead) {
    struct Case {
        uint16_t head, length;
        std::vector<int> places;
    };
    // Places run down from the head in steps of 7 until the length is used up or the index would
    // drop below 0. Head 147 reaches 0 after 22 places, fewer than the 25 allowed; head 5 gets
    // just one.
    const std::vector<Case> cases{
        {5, 25, {5}},
        {147, 25, {147, 140, 133, 126, 119, 112, 105, 98, 91, 84, 77, 70, 63, 56, 49, 42, 35, 28, 21, 14, 7, 0}},
        {147, 3, {147, 140, 133}},
        {100, 0, {}},
    };
    for (const Case& c : cases) {
        TrailState state;
        // Each path entry is three times its index, so a copied position shows which entry it came
        // from.
        for (int e = 0; e < show::kTrailPlaces; ++e) state.TrailPath[e] = static_cast<uint16_t>(e * 3);
        state.TrailHead = c.head;
        state.TrailLength = c.length;
        show::chooseTrailPlaces(state, 0);
        EXPECT_EQ(chosenPlaces(state), c.places) << "head " << c.head << ", length " << c.length;
        for (int e : c.places) EXPECT_EQ(state.PendingPositions[e], e * 3);
    }
}

TEST(ChooseTrailPlaces, HeadCyclesNearTheAnchorAndTheStreamDrainsAfterFrame640) {
    TrailState state;
    state.TrailHead = 149;
    // With the head at 149, one call moves it to 143.
    show::chooseTrailPlaces(state, 639);
    EXPECT_EQ(state.TrailHead, 143);
    EXPECT_EQ(state.TrailLength, 25) << "still fed before frame 640";
    state.TrailHead = 149;
    // From frame 640 on, each call shortens the trail by one.
    show::chooseTrailPlaces(state, 640);
    EXPECT_EQ(state.TrailLength, 24);
    state.TrailHead = 149;
    state.TrailLength = 0;
    show::chooseTrailPlaces(state, 800);
    EXPECT_EQ(state.TrailLength, 0) << "never below 0";
}

TEST(ComputeTrailPath, AnchorStaysHomeAndStepsAddTheWaveInEighthsOfEightBits) {
    TrailState state;
    state.TrailWaveTable.fill(64);  // each step: 128/256 pixel right and down
    // Steps count outward from the anchor at 149, and path entries are y × 440 + x in whole
    // pixels, floored. Entry 147, two steps out, is one pixel across and down, 441; entry 0, 149
    // steps out, is 74.5 pixels, floored to 74.
    show::computeTrailPath(state);
    EXPECT_EQ(state.TrailPath[149], 0);
    EXPECT_EQ(state.TrailPath[148], 0) << "half a pixel is still 0 whole pixels";
    EXPECT_EQ(state.TrailPath[147], 440 + 1);
    EXPECT_EQ(state.TrailPath[0], 74 * 440 + 74);
    EXPECT_EQ(state.TrailPhases, (std::array<uint16_t, 4>{10, 0xFFFE, 2, 6}));

    state.TrailWaveTable.fill(-64);
    show::computeTrailPath(state);
    // −0.5 pixels on both axes floors to −1, so the entry is −(440 + 1) taken as 16 bits.
    EXPECT_EQ(state.TrailPath[148], static_cast<uint16_t>(-441)) << "minus half a pixel floors to -1";
}

constexpr uint64_t kCueFrame = 20;

TEST(Trail, RunsAtItsCueAndLeavesBothPagesBlankOnTheGreyRamp) {
    later_parts::CueHarness harness({{kCueFrame, 13}}, later_parts::referenceFrameNumbers("06_trail"));
    ASSERT_TRUE(harness.runPart(show::runTrail, 2000));
    // The part returns 890 frames after the frame following its cue.
    EXPECT_EQ(harness.returnFrame, kCueFrame + 1 + 890);
    auto& vga = harness.machine().vga();
    // 0x37 is 55, half the 110-byte line.
    EXPECT_EQ(vga.crtc(0x13), 0x37);
    for (int i = 0; i < 150; ++i) {
        // Entry i is grey 109 × i / 256, so entry 149 reaches 63.
        const uint8_t grey = static_cast<uint8_t>(109 * i / 256);
        EXPECT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{grey, grey, grey})) << "entry " << i;
    }
    // Every shape drawn was erased again: the drained trail leaves nothing behind on either page.
    const auto& vram = vga.state().vram;
    EXPECT_EQ(std::count_if(vram.begin(), vram.end(), [](uint8_t b) { return b != 0; }), 0);
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore);
    later_parts::checkReferenceFrames("06_trail", harness);
}

}  // namespace
