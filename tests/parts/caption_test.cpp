/*
 * Tests the caption part: the mosaic step value, drawMosaic at fine and coarse scales, the caption
 * picture and palette data, the palette fades, and the whole part run through CueHarness.
 * MosaicRig gives a machine in mode 13h whose band, starting 80 rows down in segment 0xA000, is
 * read back and compared with CaptionPicture through sourcePixel. The tests expect each drawMosaic
 * call to draw once and lower MosaicScale by one until it reaches 8, so tests that call it
 * repeatedly check the scale afterwards. The part tests place music cues by frame and check the
 * return frame, the final DAC and video memory.
 */
#include <gtest/gtest.h>

#include <set>

#include "cue_harness.h"
#include "machine/memory.h"
#include "parts/07_caption/caption.h"
#include "parts/parts.h"
#include "reference_frames.h"

namespace {

using show::builtin::CaptionPalette;
using show::builtin::CaptionPicture;

constexpr int kWidth = show::kCaptionWidth;
constexpr int kRows = show::kCaptionRows;

// Reads the picture row-major, kWidth bytes per row; nothing checks bounds, so column and row must
// stay within kWidth and kRows.
uint8_t sourcePixel(int column, int row) { return CaptionPicture[row * kWidth + column]; }

// A machine in mode 13h on which the mosaic can be drawn and read back.
struct MosaicRig {
    MosaicRig() { test.machine().setVideoMode(0x13); }
    uint8_t band(int column, int row) {
        // The band starts 80 rows down, so pixel (c, r) sits at offset (80 + r) * kWidth + c in
        // segment 0xA000, cut to a 16-bit offset.
        return test.machine().memory().read8(machine::linearAddress(0xA000, static_cast<uint16_t>((80 + row) * kWidth + column)));
    }
    testing_support::TestShowOf<show::MusicContext> test;
    show::CaptionState state;
};

// The expected values fit 524288 / scale, negated in 16 bits: for 200, 524288 / 200 = 2621 and
// 65536 - 2621 = 62915; for 8 the quotient 65536 wraps to 0.
TEST(MosaicStep, IsTheNegatedQuotientInSixteenBits) {
    EXPECT_EQ(show::mosaicStep(8), 0);
    EXPECT_EQ(show::mosaicStep(16), 0x8000);
    EXPECT_EQ(show::mosaicStep(200), 62915);
    EXPECT_EQ(show::mosaicStep(24), 65536 - 21845);
}

TEST(DrawMosaic, AtFullDetailCopiesTheCaptionExactly) {
    MosaicRig rig;
    // Scale 8 is full detail: each source pixel maps to itself, so the band must equal the picture
    // byte for byte.
    rig.state.MosaicScale = 8;
    show::drawMosaic(rig.test.theShow(), rig.state);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kWidth; ++c) ASSERT_EQ(rig.band(c, r), sourcePixel(c, r)) << "column " << c << ", row " << r;
    EXPECT_EQ(rig.state.MosaicScale, 8) << "never below full detail";
}

TEST(DrawMosaic, AtScale16HoldsEachSampleForTwoPixelsAndTwoRows) {
    MosaicRig rig;
    rig.state.MosaicScale = 16;
    show::drawMosaic(rig.test.theShow(), rig.state);
    for (int r = 0; r < kRows; ++r) {
        // Rows 0 and 1 show source row 0, rows 2 and 3 source row 2, ...
        const int source = r / 2 * 2;
        // At scale 16 the first sample is taken at column 1, so column 0 is expected to hold 0.
        EXPECT_EQ(rig.band(0, r), 0) << "column 0 of row " << r << " is black before the first sample";
        for (int c = 1; c < kWidth; ++c) {
            const int sampled = (c - 1) / 2 * 2 + 1;  // samples at columns 1, 3, 5, ...
            ASSERT_EQ(rig.band(c, r), sourcePixel(sampled, source)) << "column " << c << ", row " << r;
        }
    }
    // One draw lowers the scale by one step, from 16 to 15.
    EXPECT_EQ(rig.state.MosaicScale, 15);
}

TEST(DrawMosaic, CoarseScalesShowLargeBlocksAndTheScaleStopsAtEight) {
    MosaicRig rig;
    show::drawMosaic(rig.test.theShow(), rig.state);  // scale 200: blocks of about 25 pixels
    int changes = 0;
    // Counts colour changes along row 12; the bound of two changes per 24 pixels plus two is loose
    // enough for blocks of about 25 pixels.
    for (int c = 1; c < kWidth; ++c) changes += rig.band(c, 12) != rig.band(c - 1, 12);
    EXPECT_LE(changes, 2 * kWidth / 24 + 2);
    // 400 more draws are well over the 192 steps from 200 down to 8, so the scale must have
    // stopped at 8 rather than gone below.
    for (int i = 0; i < 400; ++i) show::drawMosaic(rig.test.theShow(), rig.state);
    EXPECT_EQ(rig.state.MosaicScale, 8);
}

TEST(CaptionPicture, HasItsLettersInTheirRowsColumnsAndColours) {
    int lit = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kWidth; ++c) {
            const uint8_t colour = sourcePixel(c, r);
            if (colour == 0) continue;
            ++lit;
            // All ink lies in rows 0 to 29 and columns 33 to 288; rows 0 to 10 use colours 1 to 7
            // and lower rows use colours 8 to 15.
            EXPECT_TRUE(r <= 29 && c >= 33 && c <= 288) << "ink at column " << c << ", row " << r;
            if (r <= 10) EXPECT_TRUE(colour >= 1 && colour <= 7) << "row " << r << " colour " << int(colour);
            else EXPECT_TRUE(colour >= 8 && colour <= 15) << "row " << r << " colour " << int(colour);
        }
    EXPECT_GT(lit, 2000) << "large capitals cover a good part of the band";
    // The letters reach the band's edges: rows 0 and 29, columns 33 and 288.
    auto anyInRow = [](int r) { for (int c = 0; c < kWidth; ++c) if (sourcePixel(c, r)) return true; return false; };
    auto anyInColumn = [](int c) { for (int r = 0; r < kRows; ++r) if (sourcePixel(c, r)) return true; return false; };
    EXPECT_TRUE(anyInRow(0) && anyInRow(29) && anyInColumn(33) && anyInColumn(288));
    // Entry 255 is white at the DAC's full 6-bit level of 63 in each component.
    EXPECT_EQ(CaptionPalette[255 * 3], 63);
    EXPECT_EQ(CaptionPalette[255 * 3 + 1], 63);
    EXPECT_EQ(CaptionPalette[255 * 3 + 2], 63);
}

TEST(CaptionFades, SixtyThreeStepsReachThePaletteAndSixtyThreeMoreReachBlack) {
    MosaicRig rig;
    auto& show = rig.test.theShow();
    auto& vga = rig.test.machine().vga();
    // From an all-black DAC each fade-in step is expected to move entries one unit toward
    // CaptionPalette, so 63 steps reach any 6-bit value.
    show::blackenPalette(show);
    for (int step = 0; step < 63; ++step) show::paletteFadeInStep(show, CaptionPalette, rig.state.FadeWorkPalette);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{CaptionPalette[i * 3], CaptionPalette[i * 3 + 1], CaptionPalette[i * 3 + 2]}))
            << "entry " << i;
    show::paletteFadeInStep(show, CaptionPalette, rig.state.FadeWorkPalette);  // the part's 64th step changes nothing
    EXPECT_EQ(vga.state().dac[255], (std::array<uint8_t, 3>{63, 63, 63}));
    // 62 fade-out steps leave 63 - 62 = 1 in each component of entry 255, and the 63rd takes every
    // entry to 0.
    for (int step = 0; step < 62; ++step) show::paletteFadeOutStep(show);
    EXPECT_EQ(vga.state().dac[255], (std::array<uint8_t, 3>{1, 1, 1}));
    show::paletteFadeOutStep(show);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
}

// From this frame the music stands at order 15, which starts the part.
constexpr uint64_t kCueFrame = 20;
constexpr uint64_t kFadeOutCueFrame = 280;

TEST(Caption, RunsAtItsCuesAndEndsBlackWithTheSharpCaptionInMemory) {
    // Cues: order 15 from frame 20, order 16 at row 0x8D from frame 270 and at row 0x90 from frame
    // 280; the frames that referenceFrameNumbers lists are kept for checkReferenceFrames.
    later_parts::CueHarness harness({{kCueFrame, 15}, {kFadeOutCueFrame - 10, 16, 0x8D}, {kFadeOutCueFrame, 16, 0x90}},
                                    later_parts::referenceFrameNumbers("07_caption"));
    ASSERT_TRUE(harness.runPart(show::runCaption, 2000));
    // The part sees the 0x90 cue at frame 280 and, by returnFrame's rule, returns at 280 + 1 + 64
    // after its 64-frame fade-out.
    EXPECT_EQ(harness.returnFrame, kFadeOutCueFrame + 1 + 64);
    auto& vga = harness.machine().vga();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
    auto& memory = harness.machine().memory();
    // The DAC is black, yet video memory must still hold the caption at full detail, so the mosaic
    // ended at scale 8.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kWidth; ++c)
            ASSERT_EQ(memory.read8(machine::linearAddress(0xA000, static_cast<uint16_t>((80 + r) * kWidth + c))), sourcePixel(c, r));
    later_parts::checkReferenceFrames("07_caption", harness);
}

TEST(Caption, FadesOutAtOnceAfterTheHoldWhenTheMusicIsPastOrder16) {
    // With order 17 from frame 120, the music is already past order 16 when the sharp hold ends,
    // so the fade-out follows with no wait.
    later_parts::CueHarness harness({{kCueFrame, 15}, {kCueFrame + 100, 17, 0}});
    ASSERT_TRUE(harness.runPart(show::runCaption, 2000));
    // 192 frames of sharpening, 30 sharp, then 64 of fading, with no wait in between.
    EXPECT_EQ(harness.returnFrame, kCueFrame + 1 + 192 + 30 + 64);
}

}  // namespace
