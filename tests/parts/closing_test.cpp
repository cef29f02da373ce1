/*
 * Tests the closing part: its text table and glyph lookup, placing and erasing text lines on a
 * page in mode 0Dh, the alternating column wipe of a text block, rendering 160 characters into
 * eight glyph lines, the palette fade level, and the whole part run by CueHarness. LineRig builds
 * a line curve of 256 little-endian 16-bit rows and a test line whose first bytes are 1 and 2. It
 * then enables writes to plane 3 only, so rowOfLine can find the line by scanning that plane of a
 * page. ClosingState carries the pointers and counters that the part's functions share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cue_harness.h"
#include "parts/12_closing/closing.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

using show::ClosingState;

TEST(ClosingText, TwentyFourLinesThenASpaceAndZeros) {
    const auto& text = show::ClosingText;
    // 641 bytes: 480 characters of text, which is 24 lines of 20, then one space and 160 zeros.
    ASSERT_EQ(text.size(), 641u);
    const std::string allowed = "abcdefghijklmnopqrstuvwxyz 0123456789#$',.?";
    for (int i = 0; i < 480; ++i) EXPECT_NE(allowed.find(static_cast<char>(text[i])), std::string::npos) << i;
    EXPECT_EQ(text[480], ' ');
    for (int i = 481; i < 641; ++i) ASSERT_EQ(text[i], 0) << i;
    const std::string all(text.begin(), text.begin() + 480);
    EXPECT_NE(all.find("retrace"), std::string::npos);
}

TEST(ClosingText, CharactersFindTheirGlyphs) {
    // Letters map to 1 to 26 in either case, while space, digits and punctuation keep their own
    // character codes and 0 stays 0.
    const std::vector<std::pair<uint8_t, uint8_t>> cases{
        {'a', 1}, {'z', 26}, {' ', 32}, {'0', 48}, {'9', 57}, {'#', 35}, {'$', 36},
        {'\'', 39}, {',', 44}, {'.', 46}, {'?', 63}, {0, 0}, {'A', 1},
    };
    for (const auto& [c, glyph] : cases) EXPECT_EQ(show::closingGlyphOf(c), glyph) << int(c);
}

// A line curve whose step s puts a line at row 400 + s, except step 0 (far above: not drawn).
struct LineRig {
    LineRig() : curve(512), line(show::kClosingLineBytes) {
        for (int s = 0; s < 256; ++s) {
            // Step 0 stores -1000 as a 16-bit row, far above the screen, so a line at that step is
            // not drawn; steps 1 to 255 give rows 401 to 655.
            const auto row = static_cast<uint16_t>(s == 0 ? -1000 : 400 + s);
            curve[2 * s] = static_cast<uint8_t>(row);
            curve[2 * s + 1] = static_cast<uint8_t>(row >> 8);
        }
        // Line bytes run 1 to 251 and repeat, never 0, so a written line always differs from
        // cleared memory.
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(1 + i % 251);
        state.lineCurve = curve.data();
        // Mode 0Dh; then map mask (sequencer index 2 through port 0x3C4) is set to 0x08, so CPU
        // writes reach plane 3 only.
        test.machine().setVideoMode(0x0D);
        test.machine().out8(0x3C4, 0x02);
        test.machine().out8(0x3C5, 0x08);
    }
    // The row at which plane 3 of page `page` holds the line's first bytes, or -1.
    int rowOfLine(int page) {
        const auto& vga = test.machine().vga().state();
        for (int row = 0; row < 800; ++row) {
            // Pages are 0x8000 bytes apart and rows are 40 bytes; the line starts at byte 24 of
            // its row, and finding 1 then 2 marks its first two bytes.
            const auto at = static_cast<uint16_t>(0x8000 * page + 40 * row + 24);
            if (vga.planeByte(3, at) == 1 && vga.planeByte(3, static_cast<uint16_t>(at + 1)) == 2) return row;
        }
        return -1;
    }
    std::vector<uint8_t> curve, line;
    ClosingState state;
    testing_support::TestShowOf<show::MusicContext> test;
};

TEST(ClosingLines, StepIndexIsHeldBetween0And255) {
    struct Case {
        int32_t step;
        int expectedRow;
    };
    // Expected row is the curve's row for the step plus the offset 48: 100 gives 548; 300 is held
    // at 255 and gives 703; -40 is held at 0, whose row is far above, so nothing is found.
    for (const Case c : {Case{100, 400 + 100 + 48}, Case{255, 400 + 255 + 48}, Case{300, 400 + 255 + 48},
                         Case{-40, -1}, Case{1, 401 + 48}}) {
        LineRig rig;
        // Page 1 is drawn on; page 0 is checked to stay unchanged.
        rig.state.ClosingPage = 1;
        show::placeTextLine(rig.test.theShow(), rig.state, rig.line.data(), c.step, 48);
        EXPECT_EQ(rig.rowOfLine(1), c.expectedRow) << "step " << c.step;
        EXPECT_EQ(rig.rowOfLine(0), -1) << "the shown page is untouched";
    }
}

TEST(ClosingLines, ErasingWritesZerosWhereTheLineWas) {
    LineRig rig;
    // Step 10 gives row 410, plus offset 100 makes 510, on the default page 0.
    show::placeTextLine(rig.test.theShow(), rig.state, rig.line.data(), 10, 100);
    ASSERT_EQ(rig.rowOfLine(0), 510);
    // A null line pointer writes zeros over the same kClosingLineBytes at the same row.
    show::placeTextLine(rig.test.theShow(), rig.state, nullptr, 10, 100);
    const auto& vga = rig.test.machine().vga().state();
    for (int i = 0; i < show::kClosingLineBytes; ++i) ASSERT_EQ(vga.planeByte(3, static_cast<uint16_t>(40 * 510 + 24 + i)), 0);
}

TEST(ClosingWipe, EvenRowsFromTheLeftOddRowsFromTheRight) {
    struct Case {
        uint16_t blockCounter;
        int evenColumn, oddColumn;
    };
    // In these cases the even-row column is the counter minus 1000, held at 39, and the odd-row
    // column is 39 minus that: 1001 clears columns 1 and 38, and 1045 clears 39 and 0.
    for (const Case c : {Case{1000, 0, 39}, Case{1001, 1, 38}, Case{1039, 39, 0}, Case{1045, 39, 0}, Case{1050, 39, 0}}) {
        // The block starts at 0xFF so each cleared byte shows as 0; its 256 rows are 40 bytes
        // each.
        std::vector<uint8_t> block(show::kClosingBlockBytes, 0xFF);
        show::wipeTextBlock(block.data(), c.blockCounter);
        for (int row = 0; row < 256; ++row) {
            const int cleared = row % 2 == 0 ? c.evenColumn : c.oddColumn;
            for (int column = 0; column < 40; ++column)
                ASSERT_EQ(block[40 * row + column], column == cleared ? 0 : 0xFF)
                    << "counter " << c.blockCounter << " row " << row << " column " << column;
        }
    }
}

TEST(ClosingText, RenderingAPageTakes160CharactersIntoEightLines) {
    std::vector<uint8_t> font(4096, 0), block(show::kClosingBlockBytes, 0);
    // Fake font of 64 glyphs, 64 bytes each: 32 rows of two bytes, holding the glyph number and
    // the row, so each rendered byte shows where it came from.
    for (int g = 0; g < 64; ++g)
        for (int r = 0; r < 32; ++r) font[64 * g + 2 * r] = static_cast<uint8_t>(g), font[64 * g + 2 * r + 1] = static_cast<uint8_t>(r);
    ClosingState state;
    state.font = font.data();
    state.textBlockBuffer = block.data();
    state.TextPosition = 20;  // the second line of the first page
    show::renderTextBlock(state);
    // Rendering takes 8 lines of 20 characters, so TextPosition moves on by 160, from 20 to 180.
    EXPECT_EQ(state.TextPosition, 180);
    // Line 0, character 3 is text[23]; row 5 of its glyph sits at 40 * 5 + 6.
    EXPECT_EQ(block[40 * 5 + 6], show::closingGlyphOf(show::ClosingText[23]));
    // The second byte of each glyph row holds the row number, here 5.
    EXPECT_EQ(block[40 * 5 + 7], 5);
    EXPECT_EQ(block[7 * 1280 + 40 * 31 + 2 * 19], show::closingGlyphOf(show::ClosingText[20 + 7 * 20 + 19]));
}

TEST(ClosingFade, RisesTo64HoldsThenFallsToBlack) {
    testing_support::TestShowOf<show::MusicContext> test;
    ClosingState state;
    // 70 steps are more than enough for the level to reach 64 and hold there.
    for (int i = 0; i < 70; ++i) show::closingFadeStep(test.theShow(), state);
    EXPECT_EQ(state.ClosingFadeLevel, 64);
    // Entry 9's red is read after one further step at the held level.
    show::closingFadeStep(test.theShow(), state);
    // Entry 9 (text over the picture) at full level.
    EXPECT_EQ(test.machine().vga().state().dac[9][0], 29);
    // Setting ClosingFadeOut turns the level around: one step takes 64 to 63.
    state.ClosingFadeOut = true;
    show::closingFadeStep(test.theShow(), state);
    EXPECT_EQ(state.ClosingFadeLevel, 63);
    show::closingFadeStep(test.theShow(), state);
    // At level 63, entry 9's blue is 53 * 63 / 64 = 3339 / 64 = 52 in integer division.
    EXPECT_EQ(test.machine().vga().state().dac[9][2], 53 * 63 / 64);
    // 70 more steps exceed the 63 left, so the level ends at 0 and the first 16 entries are black.
    for (int i = 0; i < 70; ++i) show::closingFadeStep(test.theShow(), state);
    EXPECT_EQ(state.ClosingFadeLevel, 0);
    for (int e = 0; e < 16; ++e) EXPECT_EQ(test.machine().vga().state().dac[e][2], 0);
}

// The whole part: three pages, then picture and music fade out together and the part returns.
TEST(ClosingPart, RunsAtItsCueThreePagesThenTheMusicFadesWithThePicture) {
    const std::string part = "12_closing";
    later_parts::CueHarness harness({}, later_parts::referenceFrameNumbers(part));
    std::vector<int> volumes;  // MasterVolume at each monitor frame
    auto keep = harness.test.onFrame;
    // Wraps the harness's own frame hook so cues and kept frames still work, then records
    // MasterVolume at each frame; the test treats the vector index as the frame number.
    harness.test.onFrame = [&](const machine::MonitorFrame& frame) {
        keep(frame);
        volumes.push_back(harness.theShow().music.MasterVolume);
    };
    ASSERT_TRUE(harness.runPart(show::runClosing, 4000));
    // The frame clock takes a few frames to start before the part is entered.
    EXPECT_NEAR(static_cast<double>(harness.returnFrame), 3 * 1050 + 64 + 1, 8);
    // 64 until the fade, then one step down a frame to 0.
    const size_t firstBelow = std::find_if(volumes.begin(), volumes.end(), [](int v) { return v < 64; }) - volumes.begin();
    ASSERT_LT(firstBelow, volumes.size());
    EXPECT_NEAR(static_cast<double>(harness.returnFrame - firstBelow), 64, 2) << "the fade is the last 64 frames";
    // After the first drop the volume falls by exactly one each frame, 63, 62 and so on, until it
    // reaches 0.
    for (size_t i = firstBelow; i < volumes.size() && volumes[i] > 0; ++i) ASSERT_EQ(volumes[i], 63 - static_cast<int>(i - firstBelow)) << i;
    EXPECT_EQ(harness.theShow().music.MasterVolume, 0);
    for (int e = 0; e < 16; ++e) EXPECT_EQ(harness.machine().vga().state().dac[e][1], 0) << "black at the end";
    later_parts::checkReferenceFrames(part, harness);
}

}  // namespace
