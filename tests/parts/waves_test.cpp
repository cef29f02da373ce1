/*
 * Tests the waves part. They cover its palette rotation and scaling, the scale table, page
 * flipping and show-line wrapping, the stepping of layer rows, and the grey ramp. The last test
 * runs the whole part at its music cues, checks its frame count, the black palette at the end and
 * the freed memory, and compares its frames against the reference frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "cue_harness.h"
#include "parts/10_waves/waves.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

using Palette = std::array<uint8_t, show::kWavePaletteBytes>;

// Every entry i has all three bytes equal to i, so after a rotation an entry's value tells which
// old entry it holds.
Palette numberedPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
    return p;
}

TEST(WavePalette, RotationMovesEntriesDownAndKeepsEntryZero) {
    Palette p = numberedPalette();
    show::rotatePalette(p);
    EXPECT_EQ(p[0], 0) << "entry 0 stays";
    // Entry 1 now holds the old entry 2, so each of entries 1 to 254 takes the entry above it.
    EXPECT_EQ(p[3 * 1], 2);
    EXPECT_EQ(p[3 * 254 + 2], 255);
    EXPECT_EQ(p[3 * 255], 1) << "entry 255 takes the old entry 1";
    // With the first rotation this makes 255 in all, because the cycle runs through entries 1 to
    // 255 and leaves entry 0 out.
    for (int i = 1; i < 255; ++i) show::rotatePalette(p);
    EXPECT_EQ(p, numberedPalette()) << "255 steps make a full turn";
}

TEST(WavePalette, ScaleTableKeepsItsRules) {
    // The table is 64 rows of 64, indexed as value * 64 + level.
    for (int v = 0; v < 64; ++v) {
        EXPECT_EQ(show::ScaleTable[v * 64 + 0], 0);
        EXPECT_EQ(show::ScaleTable[v * 64 + 63], v);
        for (int level = 0; level < 64; ++level) {
            const int entry = show::ScaleTable[v * 64 + level];
            // Each entry may be off by at most one from the rounded product, and it never falls as
            // the level rises.
            EXPECT_LE(std::abs(entry - static_cast<int>(std::lround(v * level / 63.0))), 1);
            if (level > 0) {
                EXPECT_GE(entry, show::ScaleTable[v * 64 + level - 1]);
            }
        }
    }
    // For example, 31 * 40 / 63 is about 19.68, and the table holds 20 there.
    EXPECT_EQ(show::ScaleTable[31 * 64 + 40], 20);
}

TEST(WavePalette, ScalingDarkensTheSourceIntoTheWorkPalette) {
    show::WavesState state;
    state.WaveSourcePalette = numberedPalette();
    // Masking to 63 keeps every source byte inside the table's 64 values.
    for (auto& b : state.WaveSourcePalette) b &= 63;
    // Level 0 reads column 0, which is all zero, and level 63 reads column 63, which equals the
    // value itself.
    show::scalePalette(state, 0);
    EXPECT_EQ(state.WaveWorkPalette, Palette{});
    show::scalePalette(state, 63);
    EXPECT_EQ(state.WaveWorkPalette, state.WaveSourcePalette);
}

TEST(WavePages, ShowLineRunsFrom2To191AndWraps) {
    testing_support::TestShowOf<show::MusicContext> test;
    show::WavesState state;
    std::set<uint16_t> seen;
    // 400 flips cover the 190 show lines more than twice, so the wrap is reached.
    for (int step = 0; step < 400; ++step) {
        show::flipWavePage(test.theShow(), state);
        seen.insert(state.ShowLine);
        EXPECT_EQ(state.TopLine + 2, state.ShowLine);
        EXPECT_EQ(state.LowLine, state.TopLine + 190);
    }
    EXPECT_EQ(*seen.begin(), 2);
    EXPECT_EQ(*seen.rbegin(), 191);
    EXPECT_EQ(seen.size(), 190u);
}

TEST(WavePages, FlipShowsThePageDrawnLastAtItsShowLine) {
    testing_support::TestShowOf<show::MusicContext> test;
    show::WavesState state;
    state.WavePage = 80;
    state.ShowLine = 191, state.TopLine = 189, state.LowLine = 379;
    show::flipWavePage(test.theShow(), state);
    // The display start is the page offset plus 160 bytes per show line: 80 + 191 * 160 = 30640.
    EXPECT_EQ(test.theShow().kernel.DisplayStart, 80 + 191 * 160);
    EXPECT_EQ(state.WavePage, 0);
    EXPECT_EQ(state.ShowLine, 2);
    EXPECT_EQ(state.TopLine, 0);
    EXPECT_EQ(state.LowLine, 190);
}

TEST(WaveLayers, RowsStepAndWrapTheirPositions) {
    testing_support::TestShowOf<show::MusicContext> test;
    std::vector<uint8_t> strip(1000, 7), table(7600, 0);
    show::WavesState state;
    state.strip = strip.data();
    state.rowTable = table.data();
    state.RowStep = 6;
    state.RowWrap = 3600;
    // 3594 + 6 = 3600 equals RowWrap, so the position resets to 0 instead of reaching 3600.
    state.LayerPosA = 3594;
    show::drawLayerRows(test.theShow(), state, show::WaveLayer::A);
    EXPECT_EQ(state.LayerPosA, 0) << "3594 + 6 reaches the wrap";
    show::drawLayerRows(test.theShow(), state, show::WaveLayer::A);
    EXPECT_EQ(state.LayerPosA, 6);
}

TEST(WaveGrey, RampAtFullLevelIsEveryFourthStep) {
    testing_support::TestShowOf<show::MusicContext> test;
    // At level 64, entry i gets 4i. At level 32 it gets half that, so entry 15 gets 30.
    show::setGreyRamp(test.theShow(), 64);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(test.machine().vga().state().dac[i][0], 4 * i) << i;
    show::setGreyRamp(test.theShow(), 32);
    EXPECT_EQ(test.machine().vga().state().dac[15][2], 30);
}

// The part on its own: the grey picture fades in, order 26 at frame 300 fades it out, order 27
// at frame 500 starts the three sections.
TEST(WavesPart, RunsAtItsCuesGreyPictureThenThreeWovenSections) {
    const std::string part = "10_waves";
    // Each cue gives a frame and a music order, with 0 as its third field.
    later_parts::CueHarness harness({{0, 25, 0}, {300, 26, 0}, {500, 27, 0}}, later_parts::referenceFrameNumbers(part));
    ASSERT_TRUE(harness.runPart(show::runWaves, 3000));
    // Three sections of 643 frames from order 27 (a frame or two of slack for the first wait).
    EXPECT_GE(harness.returnFrame, 500u + 3 * 643);
    EXPECT_LE(harness.returnFrame, 500u + 3 * 643 + 3);
    // Only the green byte of each DAC entry is checked.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(harness.machine().vga().state().dac[i][1], 0) << "black at the end";
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore) << "both blocks freed";
    later_parts::checkReferenceFrames(part, harness);
}

}  // namespace
