/*
 * Tests the tunnel part's arithmetic and per-iteration steps on a plain 64 KB byte vector laid out
 * by BlockLayout, then the part itself. Particles are 10-byte records at kParticles, shapes are
 * 4-byte x, y points at kShapes, and kPathX and kPathY hold byte paths whose values a newborn
 * particle stores. The erase test drives the steps in a frame's order: flip TunnelPage, erase,
 * rotate, advance, plot, change shape, adjust the count. It checks that each page is blank after
 * erasing. The design test reads the path tables straight from the data file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <tuple>
#include <vector>

#include "cue_harness.h"
#include "kernel/unchained_mode.h"
#include "kernel/vga_ports.h"
#include "parts/02_tunnel/tunnel.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

using namespace show::tunnel;

// Little-endian signed word.
int16_t read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
void write16(uint8_t* p, int value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
// Particle i's record holds x at +0, y at +2, depth at +4 and the two path bytes at +6 and +8.
uint8_t* particle(std::vector<uint8_t>& block, int i) { return block.data() + BlockLayout::kParticles + 10 * i; }

TEST(TunnelSine, FollowsItsRuleWithAPeriodOf359) {
    // The samples peak at ±255 around a quarter and three quarters of the way round and come back
    // to 0 at 359, not 360.
    const std::vector<std::pair<uint16_t, int32_t>> samples{{0, 0},     {1, 4},      {2, 8},      {3, 13},   {45, 181},
                                                            {85, 255},  {94, 255},   {135, 179},  {180, -2}, {265, -255},
                                                            {270, -255}, {274, -255}, {358, -4},   {359, 0}};
    for (const auto& [index, value] : samples) EXPECT_EQ(tunnelSine(index), value) << "entry " << index;
}

TEST(TunnelArithmetic, TurningShiftsArithmetically) {
    struct Case {
        int16_t x, y;
        int32_t s, c;
        int16_t turnedX, turnedY;
    };
    const std::vector<Case> cases{
        {600, 0, 0, -255, -299, 0},      // −153,000 / 512 rounds down, not towards zero
        {-1, 0, 0, 255, -1, 0},          // a small negative stays −1
        {1, 0, 0, 255, 0, 0},
        {0, 800, 255, 0, 398, 0},
        {300, -400, 181, 181, -36, -248},
    };
    for (const Case& c : cases) {
        // The cases fit x' = (x·c + y·s) >> 9 and y' = (y·c − x·s) >> 9 with an arithmetic shift.
        // For example, (300, −400) with s = c = 181 gives −18,100 >> 9 = −36 and −126,700 >> 9 =
        // −248.
        const TurnedPoint turned = turnPoint(c.x, c.y, c.s, c.c);
        EXPECT_EQ(turned.x, c.turnedX) << c.x << ", " << c.y;
        EXPECT_EQ(turned.y, c.turnedY) << c.x << ", " << c.y;
    }
}

TEST(TunnelArithmetic, ProjectionTruncatesAndNegativesFailTheUnsignedTest) {
    struct Case {
        int16_t offset, z, centre;
        uint16_t expected;
    };
    const std::vector<Case> cases{
        {-100, 34, 160, 111},   // −3,300 / 67 = −49.25 truncates to −49
        {100, 34, 160, 209},
        {7, 1817, 5, 5},
        {-300, 0, 100, 65336},  // left of the screen: above 319 as unsigned
        {500, 0, 0, 500},
    };
    // The cases fit centre + offset × 33 / (z + 33), truncated toward zero and returned as 16
    // bits. For example, (7, 1817, 5) gives 231 / 1850 = 0, so 5; −300 at depth 0 gives −200,
    // which reads unsigned as 65,336.
    for (const Case& c : cases) EXPECT_EQ(projectAxis(c.offset, c.z, c.centre), c.expected) << c.offset << " at depth " << c.z;
}

TEST(TunnelAdvance, EachElapsedFrameIsItsOwnStepWithItsOwnBirthTest) {
    std::vector<uint8_t> block(65536, 0);
    write16(block.data() + BlockLayout::kShapes, 321);
    write16(block.data() + BlockLayout::kShapes + 2, -123);
    block[BlockLayout::kPathX + 40] = 200;
    block[BlockLayout::kPathY + 40] = 77;
    write16(particle(block, 0) + 4, 8);
    TunnelState state;
    state.ParticleCount = 1;
    state.ElapsedFrames = 2;
    state.PathCursorX = state.PathCursorY = 40;
    advanceParticles(state, block.data());
    // Depth 8 goes to 2, then is born again in the second step.
    EXPECT_EQ(read16(particle(block, 0) + 4), 750);
    // At birth the particle takes depth 750, the shape point at the shape cursor and the path
    // bytes at index 40. The shape cursor moves one point, and each path cursor moves 2 per
    // elapsed frame.
    EXPECT_EQ(read16(particle(block, 0) + 0), 321);
    EXPECT_EQ(read16(particle(block, 0) + 2), -123);
    EXPECT_EQ(read16(particle(block, 0) + 6), 200);
    EXPECT_EQ(read16(particle(block, 0) + 8), 77);
    EXPECT_EQ(state.ShapeCursor, 1);
    EXPECT_EQ(state.PathCursorX, 44);
    EXPECT_EQ(state.PathCursorY, 44);
}

TEST(TunnelAdvance, ShapeStreamRunsOnWithinAnIterationAndPastShapeSixIntoShapeZero) {
    std::vector<uint8_t> block(65536, 0);
    // Point p's x is p, so each particle's x names the point it was born from; 3,500 points fill
    // seven shapes of 2,000 bytes.
    for (int point = 0; point < 3500; ++point) write16(block.data() + BlockLayout::kShapes + 4 * point, point);
    TunnelState state;
    state.ParticleCount = 20;
    state.ElapsedFrames = 1;
    state.ShapeBase = 12000;  // shape 6
    state.ShapeCursor = 490;
    advanceParticles(state, block.data());  // every particle is at depth 0: all are born
    for (int i = 0; i < 20; ++i) {
        // Shape 6 starts at point 12,000 / 4 = 3,000, so cursor 490 gives point 3,490, and
        // particles 10 to 19 run past point 3,499 into points 0 to 9.
        const int expectedPoint = i < 10 ? 3490 + i : i - 10;  // past point 3,499 the stream wraps
        EXPECT_EQ(read16(particle(block, i)), expectedPoint) << "particle " << i;
    }
    EXPECT_EQ(state.ShapeCursor, 0) << "reset between iterations once 450 or more";

    // From cursor 430 the twentieth birth takes point 3,449 and leaves the cursor at 450, which
    // resets it.
    state.ShapeCursor = 430;
    for (int i = 0; i < 20; ++i) write16(particle(block, i) + 4, 0);
    advanceParticles(state, block.data());
    EXPECT_EQ(read16(particle(block, 19)), 12000 / 4 + 449);
    EXPECT_EQ(state.ShapeCursor, 0);
}

TEST(TunnelAdvance, PathCursorsGoBackTo500) {
    std::vector<uint8_t> block(65536, 0);
    TunnelState state;
    state.ParticleCount = 0;
    state.ElapsedFrames = 1;
    // X runs to its 2,250-byte end and Y to its 1,900-byte end, each by 2 per frame, and each then
    // restarts at 500.
    state.PathCursorX = 2248;
    state.PathCursorY = 1896;
    advanceParticles(state, block.data());
    EXPECT_EQ(state.PathCursorX, 500);
    EXPECT_EQ(state.PathCursorY, 1898);
    advanceParticles(state, block.data());
    EXPECT_EQ(state.PathCursorX, 502);
    EXPECT_EQ(state.PathCursorY, 500);
}

TEST(TunnelCount, GrowsUntilTheCapOrTheFirstSlowFrameAndStaysWithinBounds) {
    struct Case {
        uint16_t count;
        bool growing;
        uint16_t elapsed;
        uint16_t expectedCount;
        bool expectedGrowing;
    };
    // Growing with one elapsed frame adds 50, up to the cap of 1,750. A slower frame while growing
    // stops growth and takes 175 once, whatever the elapsed count, giving 25 when the result would
    // fall below zero. Once growth has stopped, the count stays.
    const std::vector<Case> cases{
        {25, true, 1, 75, true},      {1725, true, 1, 1750, true}, {1750, true, 1, 1750, true},
        {1000, true, 2, 875, false},  {1750, true, 5, 1575, false},
        {75, true, 2, 25, false},     // would go below zero: the starting count instead
        {25, true, 3, 25, false},     {600, false, 3, 600, false},
    };
    for (const Case& c : cases) {
        TunnelState state;
        state.ParticleCount = c.count;
        state.Growing = c.growing;
        state.ElapsedFrames = c.elapsed;
        controlParticleCount(state);
        EXPECT_EQ(state.ParticleCount, c.expectedCount) << c.count << " after " << c.elapsed << " frames";
        EXPECT_EQ(state.Growing, c.expectedGrowing) << c.count << " after " << c.elapsed << " frames";
    }
}

TEST(TunnelShapes, ChangeEvery70FramesThroughTheSequence) {
    TunnelState state;
    std::vector<uint16_t> bases;
    for (int period = 0; period < 14; ++period) {
        // A timer of 69 leaves everything as it is; 70 resets the timer and moves ShapeBase by one
        // 2,000-byte shape.
        state.ShapeTimer = 69;
        changeShape(state);
        EXPECT_EQ(state.ShapeTimer, 69);
        state.ShapeTimer = 70;
        changeShape(state);
        EXPECT_EQ(state.ShapeTimer, 0);
        bases.push_back(state.ShapeBase / 2000);
    }
    // The sequence bounces between shape 0 and shape 6.
    EXPECT_EQ(bases, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 1}));
}

// Every byte of one page (bytes `page` to `page` + 79 of each of the 200 lines) in all planes.
bool pageIsBlank(const machine::Vga& vga, uint16_t page) {
    // Lines are 320 bytes apart in each plane, and a page is 80 bytes, 320 pixels, wide within
    // that pitch.
    for (int line = 0; line < 200; ++line)
        for (int b = 0; b < 80; ++b)
            for (int plane = 0; plane < 4; ++plane)
                if (vga.state().planeByte(plane, static_cast<uint16_t>(line * 320 + page + b)) != 0) return false;
    return true;
}

TEST(TunnelErase, LeavesNoDotBehindWhileTheCountGrowsAndDrops) {
    testing_support::TestShowOf<show::MusicContext> test;
    show::MusicContext& show = test.theShow();
    show::setUnchainedMode(show);
    std::vector<uint8_t> block(65536, 0);
    // Made-up data: shape points spread around the origin, particles at mixed depths centred on
    // (160, 100), paths within 100–219 and 60–139. Depth colours run from 1 to 255, so every
    // plotted dot leaves a non-zero byte.
    for (int point = 0; point < 3500; ++point) {
        write16(block.data() + BlockLayout::kShapes + 4 * point, (point * 37) % 1200 - 600);
        write16(block.data() + BlockLayout::kShapes + 4 * point + 2, (point * 53) % 1000 - 500);
    }
    for (int i = 0; i < 1750; ++i) {
        write16(particle(block, i) + 0, (i * 91) % 1400 - 700);
        write16(particle(block, i) + 2, (i * 67) % 1000 - 500);
        write16(particle(block, i) + 4, (i * 13) % 750);
        write16(particle(block, i) + 6, 160);
        write16(particle(block, i) + 8, 100);
    }
    for (int i = 0; i < 2250; ++i) block[BlockLayout::kPathX + i] = static_cast<uint8_t>(100 + i % 120);
    for (int i = 0; i < 1900; ++i) block[BlockLayout::kPathY + i] = static_cast<uint8_t>(60 + i % 80);
    for (int z = 0; z < 1900; ++z) block[BlockLayout::kDepthColours + z] = static_cast<uint8_t>(1 + z % 255);

    TunnelState state;
    for (int iteration = 0; iteration < 60; ++iteration) {
        // Pages alternate, so each erase must clear what was plotted on this page two iterations
        // before, even when the count changed in between.
        state.TunnelPage ^= kSecondPageStart;
        // One slow iteration part way, while the count is still growing.
        state.ElapsedFrames = iteration == 25 ? 2 : 1;
        // ShapeTimer is advanced here by the elapsed frames, ahead of changeShape.
        state.ShapeTimer = static_cast<uint16_t>(state.ShapeTimer + state.ElapsedFrames);
        eraseParticles(show, state, block.data());
        ASSERT_TRUE(pageIsBlank(test.machine().vga(), state.TunnelPage))
            << "iteration " << iteration << " with " << state.ParticleCount << " particles";
        rotateParticles(state, block.data());
        advanceParticles(state, block.data());
        plotParticles(show, state, block.data());
        changeShape(state);
        controlParticleCount(state);
    }
    EXPECT_FALSE(state.Growing);
    // The slow iteration stopped growth and took 175 off the count once.
    EXPECT_EQ(state.ParticleCount, 25 + 50 * 26 - 175);
}

TEST(TunnelDesign, MouthPathsStayOnTheScreenAndMoveSmoothlyAcrossTheirWrap) {
    std::ifstream file(std::string(RETRACE_DATA_DIR) + "/FILELINK.LNK", std::ios::binary);
    // The X path is 2,250 bytes at 0x76900, limited to 319; the Y path is 1,900 bytes at 0x771CA,
    // limited to 199. These are the last column and row of a 320 by 200 screen.
    for (const auto& [offset, length, limit] : {std::tuple{0x76900, 2250, 319}, std::tuple{0x771CA, 1900, 199}}) {
        std::vector<uint8_t> path(length);
        file.seekg(offset);
        file.read(reinterpret_cast<char*>(path.data()), length);
        ASSERT_TRUE(file);
        // The part reads every second byte and goes back to 500 at the end.
        for (int i = 0; i + 2 < length; i += 2) EXPECT_LE(std::abs(path[i + 2] - path[i]), 3) << "byte " << i;
        EXPECT_LE(std::abs(path[500] - path[length - 2]), 3) << "the wrap";
        for (uint8_t value : path) EXPECT_LE(value, limit);
    }
}

TEST(Tunnel, RunsAtItsCueForItsFrames) {
    later_parts::CueHarness harness({{10, 3, 0x60}, {30, 3, 0x90}}, later_parts::referenceFrameNumbers("02_tunnel"));
    ASSERT_TRUE(harness.runPart(show::runTunnel, 2000));
    // The cue is seen at frame 30; one frame to show the blank area, then 730 frames.
    EXPECT_EQ(harness.returnFrame, 31u + 1u + 730u);
    auto& vga = harness.machine().vga();
    // 0xA0 is 160, half the 320-byte line the two pages share.
    EXPECT_EQ(vga.crtc(0x13), 0xA0) << "the wide line pitch stays";
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore) << "the block was freed";
    later_parts::checkReferenceFrames("02_tunnel", harness);
}

}  // namespace
