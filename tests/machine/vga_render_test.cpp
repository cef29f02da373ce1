/*
 * Checks the frames a VgaRig renders against the memory and registers behind them, sampling output
 * pixels relative to kActiveLeft, kActiveTop and kTextLeft. Most graphics tests load each DAC
 * entry with a colour that names its index, so a pixel tells which entry produced it. Changes made
 * partway through a frame go in the horizontal blanking of a chosen line through toBlankingOfLine,
 * then the next frame shows which lines took them. The last suites check that running without
 * drawing keeps the beam's timing and frame count, and that redrawing only changed lines still
 * shows every change exactly as if made before the first frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/param_names.h"
#include "tests/machine/vga_rig.h"

namespace {

using vga_testing::kActiveLeft;
using vga_testing::kActiveTop;
using vga_testing::kTextLeft;
using vga_testing::rgb;
using vga_testing::VgaRig;

// DAC entry n gets a colour that names it: red = n & 63, green = n >> 2, blue = 63 - (n & 63).
uint32_t namedColour(int n) {
    // Red holds n's low six bits and green its high six, so the 256 entries get distinct colours,
    // each component within six bits.
    return rgb(static_cast<uint8_t>(n & 63), static_cast<uint8_t>(n >> 2), static_cast<uint8_t>(63 - (n & 63)));
}
// Loads the same triples namedColour builds; the two must stay in step.
void nameDac(VgaRig& rig) {
    for (int n = 0; n < 256; ++n)
        rig.dac(static_cast<uint8_t>(n), static_cast<uint8_t>(n & 63), static_cast<uint8_t>(n >> 2),
                static_cast<uint8_t>(63 - (n & 63)));
}

// Unchained 320 x 200 with the BIOS's mode 13h timing (what the show's unchained mode sets).
void setUnchained(VgaRig& rig) {
    // CRTC 11h goes in with bit 7 clear first since that bit protects registers 00h-07h; the
    // table's own 11h value, 8Eh, sets it again.
    rig.m().setVideoMode(0x13);
    rig.seq(0x04, 0x06);
    rig.crtc(0x11, 0x0E);
    // Written to CRTC 00h-18h in order; 13h = 28h gives 80 bytes per row and 09h = 80h
    // double-scans each row.
    const uint8_t table[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x80, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF};
    for (uint8_t i = 0; i < 25; ++i) rig.crtc(i, table[i]);
}

void writePlane(VgaRig& rig, int plane, uint16_t offset, uint8_t value) {
    // With chain-4 off, the map mask alone picks the plane, so the store goes to that plane at
    // offset.
    rig.seq(0x02, static_cast<uint8_t>(1 << plane));
    rig.write(0xA0000 + offset, value);
}

TEST(VgaRender, Mode13hShowsEachByteAsATwoByTwoPixel) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    nameDac(rig);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) rig.write(0xA0000 + 320 * y + x, static_cast<uint8_t>(x + 7 * y));
    rig.frames(2);
    for (int y : {0, 1, 99, 199})
        for (int x : {0, 1, 2, 3, 4, 160, 319}) {
            const uint32_t expected = namedColour((x + 7 * y) & 0xFF);
            // Each memory byte covers two output dots on two output lines.
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(rig.pixel(kActiveLeft + 2 * x + dx, kActiveTop + 2 * y + dy), expected)
                        << "pixel " << x << "," << y;
        }
}

TEST(VgaRender, UnchainedShowsPlaneXMod4AtEightyBytesPerRow) {
    VgaRig rig;
    setUnchained(rig);
    nameDac(rig);
    const struct {
        int x, y;
    } pixels[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {317, 5}, {123, 199}};
    // Pixel x of row y lives in plane x mod 4 at byte 80y + x / 4: (317, 5) is plane 1, byte 479,
    // value 332 & FFh = 76.
    for (const auto& p : pixels)
        writePlane(rig, p.x % 4, static_cast<uint16_t>(80 * p.y + p.x / 4), static_cast<uint8_t>(10 + p.x + p.y));
    rig.frames(2);
    for (const auto& p : pixels) EXPECT_EQ(rig.screenPixel(p.x, p.y), namedColour((10 + p.x + p.y) & 0xFF)) << p.x << "," << p.y;
    // Pixel 5 of row 0 was never written and shows entry 0.
    EXPECT_EQ(rig.screenPixel(5, 0), namedColour(0));
}

TEST(VgaRender, UnchainedWithoutDoubleScanShows400MemoryRows) {
    VgaRig rig;
    setUnchained(rig);
    // 09h = 0 drops double scanning, so each of 400 lines starts a new 80-byte row.
    rig.crtc(0x09, 0x00);
    nameDac(rig);
    rig.seq(0x02, 0x0F);
    // With every plane enabled each byte fills pixels 0-3 of its line.
    for (int y = 0; y < 400; ++y) rig.write(0xA0000 + 80 * y, static_cast<uint8_t>(y));
    rig.frames(2);
    for (int y : {0, 1, 2, 255, 398, 399}) EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + y), namedColour(y & 0xFF)) << y;
}

TEST(VgaRender, Mode0DhWithoutDoubleScanShows400RowsOfFortyBytes) {
    VgaRig rig;
    rig.m().setVideoMode(0x0D);
    rig.crtc(0x09, 0x00);
    writePlane(rig, 0, 40 * 399, 0x80);  // row 399, pixel 0: value 1
    // Bit 0 is pixel 7, at column 32 + 2 × 7 = 46.
    writePlane(rig, 1, 40 * 200, 0x01);  // row 200, pixel 7: value 2
    rig.frames(2);
    const auto& dac = rig.vga().state().dac;
    // Mode 0Dh's active area starts at column 32; pixels are two dots wide.
    EXPECT_EQ(rig.pixel(32, kActiveTop + 399), rgb(dac[1][0], dac[1][1], dac[1][2]));
    EXPECT_EQ(rig.pixel(32 + 14, kActiveTop + 200), rgb(dac[2][0], dac[2][1], dac[2][2]));
    // Without doubling, row 201 is a separate memory row and stays 0.
    EXPECT_EQ(rig.pixel(32 + 14, kActiveTop + 201), rgb(dac[0][0], dac[0][1], dac[0][2]));
}

TEST(VgaRender, Mode13hWithoutDoubleScanRunsPastTheCpuBytesIntoRotatedPlaneOffsets) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    nameDac(rig);
    // Without double scanning 400 lines fetch 400 rows, so rows 200-399 come from memory past the
    // 64,000 bytes the CPU fills.
    rig.crtc(0x09, 0x00);
    rig.write(0xA0000 + 64000, 77);  // row 200 of 400 starts at CPU byte 64,000
    // Row 205 starts at CRTC address 4010h; rotated, plane offset 41h (1 mod 4), which chain-4
    // writes never reach: fill it directly.
    rig.vga().state().setPlaneByte(0, 0x41, 99);
    rig.frames(2);
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 200), namedColour(77));
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 205), namedColour(99));
}

TEST(VgaRender, OffsetZeroWrittenMidFrameRepeatsTheRowAtTheCut) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    nameDac(rig);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) rig.write(0xA0000 + 320 * y + x, static_cast<uint8_t>(y));
    rig.frames(1);
    // In the blanking after scan line 326 (picture row 163, first of its two lines).
    rig.toBlankingOfLine(326);
    rig.crtc(0x13, 0x00);
    rig.frames(1);
    for (int line = 320; line < 400; ++line) {
        // Lines before the cut show row line / 2 of the doubled picture.
        const int row = line < 326 ? line / 2 : 163;
        ASSERT_EQ(rig.pixel(kActiveLeft + 20, kActiveTop + line), namedColour(row)) << "line " << line;
    }
}

TEST(VgaRender, LineCompareRestartsTheDisplayAtAddressZero) {
    VgaRig rig;
    setUnchained(rig);
    nameDac(rig);
    rig.seq(0x02, 0x0F);
    for (int y = 0; y < 200; ++y) {
        rig.write(0xA0000 + 80 * y, static_cast<uint8_t>(y));                 // page at 0
        rig.write(0xA0000 + 0x8000 + 80 * y, static_cast<uint8_t>(200 + y % 50));  // page at 8000h
    }
    // Start address high byte 80h puts the picture start at 8000h.
    rig.crtc(0x0C, 0x80);
    rig.crtc(0x18, 99);  // line compare 99 (overflow bits 8 and 9 set by the table: clear them)
    // 07h drops bit 4, line compare bit 8, from the table's 1Fh; 09h keeps double scanning with
    // bit 6, line compare bit 9, clear.
    rig.crtc(0x07, 0x0F);
    rig.crtc(0x09, 0x80);
    rig.frames(3);
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 0), namedColour(200));
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 99), namedColour(200 + 49));
    // From line 100 on: address 0, row scan 0, doubling starting afresh.
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 100), namedColour(0));
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 101), namedColour(0));
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 102), namedColour(1));
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 399), namedColour(149));
}

TEST(VgaRender, BorderShowsTheOverscanColourAroundTheActiveArea) {
    VgaRig rig;
    setUnchained(rig);
    // Attribute register 11h = 38h picks DAC entry 38h for the border.
    rig.dac(0x38, 10, 20, 30);
    rig.dac(0, 0, 0, 0);
    rig.attribute(0x11, 0x38);
    rig.frames(2);
    const uint32_t border = rgb(10, 20, 30);
    // Left and right: one char of 8 dots; top and bottom: 7 lines; black beyond.
    for (int x : {40, 47, 688, 695}) EXPECT_EQ(rig.pixel(x, 200), border) << "column " << x;
    for (int x : {39, 696}) EXPECT_EQ(rig.pixel(x, 200), 0u) << "column " << x;
    for (int y : {0, 6, 407, 413}) EXPECT_EQ(rig.pixel(300, y), border) << "row " << y;
    // With setUnchained's timing the active area runs from column 48 to 687, 640 dots.
    EXPECT_EQ(rig.pixel(48, 200), 0u) << "active area shows colour 0";
}

TEST(VgaRender, ClearingThePaletteSourceBlacksTheActiveAreaButNotTheBorder) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    rig.dac(5, 63, 63, 63);
    rig.attribute(0x11, 5);
    for (int i = 0; i < 64000; ++i) rig.write(0xA0000 + i, 5);
    // Reading 3DAh resets the attribute port's index/data toggle, so the next 3C0h write is an
    // index, here with bit 5, the palette source, clear.
    rig.in(0x3DA);
    rig.out(0x3C0, 0x00);  // palette source off
    rig.frames(2);
    EXPECT_EQ(rig.screenPixel(100, 100), 0u);
    // Column 44 lies in the left border, which keeps overscan colour 5.
    EXPECT_EQ(rig.pixel(44, 200), rgb(63, 63, 63));
}

// syncStart is CRTC 04h; activeLeft the expected first active column, below zero when the picture
// starts off the left edge.
struct CentringCase {
    uint8_t syncStart;
    int activeLeft;
};

class VgaCentring : public ::testing::TestWithParam<CentringCase> {};

TEST_P(VgaCentring, LargerSyncStartMovesThePictureLeftByEightDotsPerUnit) {
    VgaRig rig;
    setUnchained(rig);
    rig.dac(1, 63, 63, 63);
    rig.dac(2, 63, 0, 0);
    rig.seq(0x02, 0x01);
    // Plane 0 byte 80 × 50 is pixel 0 of row 50; 79 bytes on is pixel 316, 632 dots further right.
    rig.write(0xA0000 + 80 * 50, 1);        // pixel (0, 50)
    rig.write(0xA0000 + 80 * 50 + 79, 2);   // pixel (316, 50)
    // setUnchained left 11h at 8Eh, protecting 04h; clearing bit 7 lets the sync start through.
    rig.crtc(0x11, 0x0E);
    rig.crtc(0x04, GetParam().syncStart);
    rig.frames(2);
    const int left = GetParam().activeLeft;
    const int y = kActiveTop + 100;
    // For a negative left only the red pixel at left + 632 is checked.
    if (left >= 0) {
        EXPECT_EQ(rig.pixel(left, y), rgb(63, 63, 63));
        EXPECT_EQ(rig.pixel(left + 1, y), rgb(63, 63, 63));
    }
    if (left > 0) {
        EXPECT_NE(rig.pixel(left - 1, y), rgb(63, 63, 63));
    }
    EXPECT_EQ(rig.pixel(left + 632, y), rgb(63, 0, 0));
    EXPECT_NE(rig.pixel(left + 631, y), rgb(63, 0, 0));
}

// From 54h at 48 each step up moves left 8: 55h gives 40, 5Ah gives 48 - 48 = 0, 62h gives 48 -
// 112 = -64, and 4Fh gives 48 + 40 = 88.
INSTANTIATE_TEST_SUITE_P(SyncStarts, VgaCentring,
                         ::testing::Values(CentringCase{0x54, 48}, CentringCase{0x55, 40}, CentringCase{0x4F, 88},
                                           CentringCase{0x5A, 0}, CentringCase{0x62, -64}),
                         [](const auto& info) { return "SyncStart" + testing_support::hexName(info.param.syncStart); });

TEST(VgaRender, ColourSelectChoosesTheSixteenColourBankWithP54S) {
    VgaRig rig;
    rig.m().setVideoMode(0x0D);
    nameDac(rig);
    rig.in(0x3DA);
    // After the 3DAh read, 3C0h writes alternate index and data, so each pair sets palette
    // register i to i.
    for (uint8_t i = 0; i < 16; ++i) {
        rig.out(0x3C0, i);
        rig.out(0x3C0, i);
    }
    // Index 30h is register 10h with the palette source bit set; 34h is likewise register 14h.
    rig.out(0x3C0, 0x30);
    rig.out(0x3C0, 0x81);  // graphics, P54S
    rig.out(0x3C0, 0x34);
    rig.out(0x3C0, 0x02);  // colour select: bank 2
    // Pixel 0 of the first byte: value 0101b (planes 0 and 2); pixel 1: 1010b.
    writePlane(rig, 0, 0, 0x80);
    writePlane(rig, 2, 0, 0x80);
    writePlane(rig, 1, 0, 0x40);
    writePlane(rig, 3, 0, 0x40);
    rig.frames(2);
    // Mode 0Dh: 16-dot chars place the active area 16 dots left of the 320-wide modes.
    EXPECT_EQ(rig.pixel(32, kActiveTop), namedColour(32 + 5));
    EXPECT_EQ(rig.pixel(33, kActiveTop), namedColour(32 + 5));
    // Pixel 1, 1010b, shows entry 32 + 10; pixel 2 is 0 and shows entry 32.
    EXPECT_EQ(rig.pixel(34, kActiveTop), namedColour(32 + 10));
    EXPECT_EQ(rig.pixel(36, kActiveTop), namedColour(32 + 0));
    // Without P54S the palette register's 6 bits pass and colour select bits 3-2 take bits 7-6.
    rig.attribute(0x10, 0x01);
    // 0Eh has bits 3-2 = 11b, giving C0h; its bits 1-0 no longer count once P54S is off.
    rig.attribute(0x14, 0x0E);
    rig.frames(2);
    EXPECT_EQ(rig.pixel(32, kActiveTop), namedColour(0xC0 + 5));
}

TEST(VgaRender, Mode0EhShowsSixteenColoursOneDotPerPixel) {
    VgaRig rig;
    rig.m().setVideoMode(0x0E);
    // BIOS attribute palette: values 8-15 show DAC 10h-17h.
    writePlane(rig, 3, 0, 0x01);  // pixel 7 = 8
    // 640 one-dot pixels make rows of 80 bytes, so byte 80 starts row 1.
    writePlane(rig, 0, 80, 0x80);  // row 1, pixel 0 = 1
    rig.frames(2);
    const auto& dac = rig.vga().state().dac;
    EXPECT_EQ(rig.pixel(kActiveLeft + 7, kActiveTop), rgb(dac[0x10][0], dac[0x10][1], dac[0x10][2]));
    EXPECT_EQ(rig.pixel(kActiveLeft + 6, kActiveTop), rgb(dac[0][0], dac[0][1], dac[0][2]));
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 2), rgb(dac[1][0], dac[1][1], dac[1][2]));
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 3), rgb(dac[1][0], dac[1][1], dac[1][2]));
}

TEST(VgaRender, PaletteChangeInTheBlankingShowsFromTheNextLine) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    rig.dac(0, 0, 0, 0);
    rig.frames(1);
    rig.toBlankingOfLine(100);
    rig.dac(0, 63, 0, 0);
    rig.frames(1);
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 100), 0u);
    EXPECT_EQ(rig.pixel(kActiveLeft, kActiveTop + 101), rgb(63, 0, 0));
}

TEST(VgaRender, MemoryWrittenBetweenTheTwoScansOfADoubledRowShowsOnTheSecond) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    rig.dac(9, 0, 63, 0);
    rig.frames(1);
    rig.toBlankingOfLine(50);  // first scan of picture row 25
    rig.write(0xA0000 + 320 * 25 + 10, 9);
    rig.frames(1);
    EXPECT_EQ(rig.pixel(kActiveLeft + 20, kActiveTop + 50), 0u);
    EXPECT_EQ(rig.pixel(kActiveLeft + 20, kActiveTop + 51), rgb(0, 63, 0));
    rig.frames(1);
    // A frame later both scans of the row show it.
    EXPECT_EQ(rig.pixel(kActiveLeft + 20, kActiveTop + 50), rgb(0, 63, 0));
}

// Text in 80 x 50 with 8-dot characters: mode 3, an 8 x 8 font loaded, sequencer and clock set.
void setText80x50(VgaRig& rig) {
    rig.m().setVideoMode(0x03);
    std::vector<uint8_t> font(256 * 8, 0);
    // Bit 7 is the leftmost dot, so row r of code 1 lights dot r.
    for (int row = 0; row < 8; ++row) font[1 * 8 + row] = static_cast<uint8_t>(0x80 >> row);  // code 1: diagonal
    for (int row = 0; row < 8; ++row) font[2 * 8 + row] = 0xFF;                               // code 2: solid
    rig.m().loadUserFont(font.data(), 256, 0, 8);
    // Sequencer 01h bit 0 makes characters 8 dots wide.
    rig.seq(0x01, 0x03);
    // Misc output 63h selects the 25 MHz clock; 67h, used in the redraw cases, selects 28 MHz.
    rig.out(0x3C2, 0x63);
}

TEST(VgaText, EightyByFiftyWithAnEightLineFont) {
    VgaRig rig;
    setText80x50(rig);
    rig.m().setCursorShape(0x20, 0x00);  // hidden
    // The 8-line font sets CRTC 09h's maximum scan line to 7.
    EXPECT_EQ(rig.vga().crtc(0x09) & 0x1F, 7);
    const auto& dac = rig.vga().state().dac;
    const uint32_t white = rgb(dac[0x3F][0], dac[0x3F][1], dac[0x3F][2]);
    const uint32_t blue = rgb(dac[1][0], dac[1][1], dac[1][2]);
    // Row 49, column 79: the diagonal glyph, white (attribute 0Fh... palette 3Fh) on blue.
    rig.write(0xB8000 + 2 * (80 * 49 + 79), 1);
    rig.write(0xB8000 + 2 * (80 * 49 + 79) + 1, 0x1F);
    rig.frames(2);
    const int left = kTextLeft + 8 * 79, top = kActiveTop + 8 * 49;
    for (int row = 0; row < 8; ++row)
        for (int dot = 0; dot < 8; ++dot)
            ASSERT_EQ(rig.pixel(left + dot, top + row), dot == row ? white : blue) << row << "," << dot;
}

TEST(VgaText, NineDotCellsLeaveAGapExceptForLineGraphicsCodes) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);
    std::vector<uint8_t> solid(16, 0xFF);
    rig.m().loadUserFont(solid.data(), 1, 0xDB, 16);
    rig.m().loadUserFont(solid.data(), 1, 0x41, 16);
    rig.m().setCursorShape(0x20, 0x00);
    for (int c = 0; c < 4; ++c) {
        rig.write(0xB8000 + 2 * c, 0x41);       // row 0: 'A' made solid
        rig.write(0xB8000 + 160 + 2 * c, 0xDB);  // row 1: a line-graphics code
    }
    rig.frames(2);
    // 9-dot text: 720 dots over 640 columns, the picture starting at column 40. Columns that
    // take some of a gap dot are darker than a solid one.
    auto darkColumns = [&](int y) {
        int dark = 0;
        // Column 50 lies inside a solid cell and sets the full level; a column under 90% of it
        // counts as dark.
        const uint32_t full = rig.pixel(40 + 10, y) & 0xFF;
        for (int x = 40; x < 40 + 32; ++x) dark += (rig.pixel(x, y) & 0xFF) * 10 < full * 9 ? 1 : 0;
        return dark;
    };
    // Row 0's four 'A' cells leave four dark gap dots; DBh is a line-graphics code whose ninth dot
    // repeats the eighth, so row 1 has none.
    EXPECT_EQ(darkColumns(kActiveTop + 4), 4);
    EXPECT_EQ(darkColumns(kActiveTop + 16 + 4), 0);
}

TEST(VgaText, CursorShowsOnItsLinesAndBlinks) {
    VgaRig rig;
    setText80x50(rig);
    rig.m().setCursorShape(6, 7);
    rig.crtc(0x0E, 0x00);
    // 81 is row 1, column 1 at 80 cells per row.
    rig.crtc(0x0F, 81);  // row 1, column 1
    // Code 0 is blank, so grey at the sample comes from the cursor alone.
    rig.write(0xB8000 + 2 * 81 + 1, 0x07);
    const auto& dac = rig.vga().state().dac;
    const uint32_t grey = rgb(dac[7][0], dac[7][1], dac[7][2]);
    int shownFrames = 0;
    for (int frame = 0; frame < 32; ++frame) {
        rig.frames(1);
        const bool shown = rig.pixel(kTextLeft + 8 + 3, kActiveTop + 8 + 6) == grey;
        EXPECT_EQ(rig.pixel(kTextLeft + 8 + 3, kActiveTop + 8 + 7) == grey, shown);
        EXPECT_NE(rig.pixel(kTextLeft + 8 + 3, kActiveTop + 8 + 5), grey);
        shownFrames += shown ? 1 : 0;
    }
    EXPECT_EQ(shownFrames, 16);  // 8 frames on, 8 off
    // Cursor start 26h has bit 5 set, which turns the cursor off.
    rig.m().setCursorShape(0x26, 0x07);
    for (int frame = 0; frame < 16; ++frame) {
        rig.frames(1);
        EXPECT_NE(rig.pixel(kTextLeft + 8 + 3, kActiveTop + 8 + 6), grey);
    }
}

TEST(VgaText, BlinkingCharactersShowOnlyTheirBackgroundHalfTheTime) {
    VgaRig rig;
    setText80x50(rig);
    rig.m().setCursorShape(0x20, 0x00);
    rig.write(0xB8000, 2);
    // Code 2 is solid, so the sampled dot is blue only while blinking hides the foreground.
    rig.write(0xB8001, 0x9E);  // blinking yellow on blue
    const auto& dac = rig.vga().state().dac;
    const uint32_t blue = rgb(dac[1][0], dac[1][1], dac[1][2]);
    int backgroundFrames = 0;
    for (int frame = 0; frame < 64; ++frame) {
        rig.frames(1);
        backgroundFrames += rig.pixel(kTextLeft + 2, kActiveTop + 2) == blue ? 1 : 0;
    }
    EXPECT_EQ(backgroundFrames, 32);
}

// Without drawing, the beam's timing and the frames are exactly those of a drawing VGA; drawing
// switched on later shows the picture the memory and registers hold by then.
TEST(VgaRender, WithoutDrawingTheBeamRunsAsEverAndDrawingCanResume) {
    // blind is built with false and does not draw; both rigs get the same mode and stores.
    VgaRig drawn, blind(false);
    std::vector<uint64_t> drawnFrames, blindFrames;
    for (VgaRig* rig : {&drawn, &blind}) {
        rig->m().setVideoMode(0x13);
        for (uint32_t i = 0; i < 64000; i += 3) rig->write(0xA0000 + i, static_cast<uint8_t>(i >> 4));
    }
    std::vector<uint8_t> drawnStatus, blindStatus;
    for (int pass = 0; pass < 20000; ++pass) {
        drawnStatus.push_back(drawn.in(0x3DA));
        blindStatus.push_back(blind.in(0x3DA));
        drawn.m().spin();
        blind.m().spin();
        // The DAC changes while blind is not drawing; it must still show once drawing resumes.
        if (pass == 7000) {
            drawn.dac(0x10, 63, 0, 0);
            blind.dac(0x10, 63, 0, 0);
        }
    }
    EXPECT_EQ(drawnStatus, blindStatus);
    EXPECT_EQ(drawn.m().framesCompleted(), blind.m().framesCompleted());
    EXPECT_EQ(drawn.last.number, blind.last.number);
    EXPECT_GT(drawn.m().framesCompleted(), 0u);

    blind.vga().setDrawing(true);
    drawn.frames(2);
    blind.frames(2);
    EXPECT_EQ(drawn.last.number, blind.last.number);
    // Drawing switched on later yields the picture of the rig that drew all along.
    EXPECT_EQ(drawn.last.pixels, blind.last.pixels);
}

// Lines that nothing changed are not drawn again; every kind of change must still show. A picture
// changed after it has been on screen must match the same picture drawn from the start, and a
// change to nothing it shows must leave it as it was.
struct LaterChange {
    const char* name;
    // Builds the picture before any frame runs.
    std::function<void(VgaRig&)> setUp;
    std::function<void(VgaRig&)> change;
    // False when the change must alter no shown pixel.
    bool shows = true;
};

// Lets gtest print a failing case by its name.
void PrintTo(const LaterChange& c, std::ostream* out) { *out << c.name; }

class VgaRedraw : public ::testing::TestWithParam<LaterChange> {};

TEST_P(VgaRedraw, AChangeAfterThePictureWasShownLooksAsIfMadeBefore) {
    const auto& c = GetParam();
    VgaRig late, early;
    c.setUp(late);
    // Both rigs run five frames besides any the change runs, so frame-counted effects such as
    // blinking reach the same phase.
    late.frames(3);
    const auto before = late.last.pixels;
    c.change(late);
    late.frames(2);
    c.setUp(early);
    c.change(early);
    early.frames(5);
    EXPECT_EQ(late.last.pixels != before, c.shows) << (c.shows ? "the change shows at all" : "nothing shown changed");
    EXPECT_EQ(late.last.pixels, early.last.pixels);
}

void mode13WithPicture(VgaRig& rig) {
    rig.m().setVideoMode(0x13);
    nameDac(rig);
    // Every seventh byte, so most lines hold several entries.
    for (uint32_t i = 0; i < 64000; i += 7) rig.write(0xA0000 + i, static_cast<uint8_t>(i));
}

void textWithCells(VgaRig& rig) {
    rig.m().setVideoMode(0x03);
    // 2,000 cells fill 80 × 25: letters, attribute 1Eh.
    for (uint32_t i = 0; i < 2000; ++i) {
        rig.write(0xB8000 + 2 * i, static_cast<uint8_t>('A' + i % 26));
        rig.write(0xB8000 + 2 * i + 1, 0x1E);
    }
}

// Mode 13h with bands of few colours: lines 0-49 black (entry 0), lines 50-99 of entries 10h and
// 13h side by side, the rest entry 40h.
void mode13WithBands(VgaRig& rig) {
    rig.m().setVideoMode(0x13);
    nameDac(rig);
    for (uint32_t i = 320 * 50; i < 64000; ++i)
        rig.write(0xA0000 + i, i >= 320 * 100 ? 0x40 : (i & 1) ? 0x13 : 0x10);
}

// Mode 0Dh in 400 lines: every other group of 40 lines shows plane 0 alone (colour values 0 and 1).
void mode0DhWithPlaneZeroBands(VgaRig& rig) {
    rig.m().setVideoMode(0x0D);
    rig.crtc(0x09, 0x00);
    nameDac(rig);
    rig.seq(0x02, 0x01);
    for (uint32_t line = 0; line < 400; line += 80)
        for (uint32_t i = 40 * line; i < 40 * (line + 40); ++i) rig.write(0xA0000 + i, 0xA5);
    rig.seq(0x02, 0x0F);
}

// Unchained, two pages of the same picture at 0 and 8000h but for one line and one byte of
// another line of the second.
void unchainedTwoPages(VgaRig& rig) {
    setUnchained(rig);
    nameDac(rig);
    rig.seq(0x02, 0x0F);
    // With all planes enabled byte i fills row i / 80 on both pages; the second differs at row 120
    // and byte 33 of row 60.
    for (uint32_t i = 0; i < 16000; ++i) {
        rig.write(0xA0000 + i, static_cast<uint8_t>(i / 80));
        rig.write(0xA0000 + 0x8000 + i, static_cast<uint8_t>(i / 80 == 120 || i == 80 * 60 + 33 ? 0xEE : i / 80));
    }
}

void setStart(VgaRig& rig, uint16_t address) {
    rig.crtc(0x0C, static_cast<uint8_t>(address >> 8));
    rig.crtc(0x0D, static_cast<uint8_t>(address));
}

// The usual font upload: plane 2 alone, sequential, at A0000h; then back to text addressing.
void uploadGlyphRow(VgaRig& rig, uint8_t code, int row, uint8_t bits) {
    // Plane 2 only, sequential addressing, read map 2, write mode 0 without odd/even, and 06h =
    // 04h maps A0000h without chaining.
    rig.seq(0x02, 0x04);
    rig.seq(0x04, 0x06);
    rig.gc(0x04, 0x02);
    rig.gc(0x05, 0x00);
    rig.gc(0x06, 0x04);
    // Glyphs sit 32 bytes apart in plane 2.
    rig.write(0xA0000 + 32u * code + static_cast<uint32_t>(row), bits);
    // Back to planes 0-1, odd/even, read map 0 and the B8000h map.
    rig.seq(0x02, 0x03);
    rig.seq(0x04, 0x02);
    rig.gc(0x04, 0x00);
    rig.gc(0x05, 0x10);
    rig.gc(0x06, 0x0E);
}

// Cases marked false touch nothing shown: DAC entries no band uses, palette register 6 when no
// pixel has value 6, a store while the palette source is off, and bytes written back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Changes, VgaRedraw,
    ::testing::Values(
        LaterChange{"pixel", mode13WithPicture, [](VgaRig& r) { r.write(0xA0000 + 320 * 150 + 33, 0xEE); }},
        LaterChange{"string_store", mode13WithPicture,
                    [](VgaRig& r) {
                        const uint8_t row[5] = {1, 2, 3, 4, 5};
                        // Goes through writeBlock, the string-store path, not byte writes.
                        r.m().memory().writeBlock(0xA0000 + 320 * 90 + 100, row, 5);
                    }},
        LaterChange{"dac_entry", mode13WithPicture, [](VgaRig& r) { r.dac(7, 63, 0, 0); }},
        LaterChange{"display_start", mode13WithPicture, [](VgaRig& r) { r.crtc(0x0D, 0x50); }},
        LaterChange{"screen_off", mode13WithPicture, [](VgaRig& r) { r.seq(0x01, 0x21); }},
        LaterChange{"palette_source_off", mode13WithPicture,
                    [](VgaRig& r) {
                        r.in(0x3DA);
                        r.out(0x3C0, 0x00);
                    }},
        LaterChange{"pixel_on_the_28_mhz_clock",
                    [](VgaRig& r) {
                        mode13WithPicture(r);
                        // 67h selects the 28 MHz clock.
                        r.out(0x3C2, 0x67);
                    },
                    [](VgaRig& r) { r.write(0xA0000 + 320 * 150 + 33, 0xEE); }},
        LaterChange{"pixel_while_the_palette_source_is_off",
                    [](VgaRig& r) {
                        mode13WithPicture(r);
                        r.in(0x3DA);
                        r.out(0x3C0, 0x00);
                    },
                    [](VgaRig& r) { r.write(0xA0000 + 320 * 150 + 33, 0xEE); }, false},
        LaterChange{"bios_state", mode13WithPicture, [](VgaRig& r) { r.vga().state().setPlaneByte(1, 0x2000, 0x99); }},
        LaterChange{"planar_latched_write",
                    [](VgaRig& r) {
                        r.m().setVideoMode(0x0D);
                        for (uint32_t i = 0; i < 8000; i += 3) r.write(0xA0000 + i, 0x5A);
                    },
                    [](VgaRig& r) {
                        r.gc(0x08, 0x0F);
                        // The read loads the latches; with bit mask 0Fh the store takes the low
                        // four bits from FFh and keeps 5Ah's high four.
                        r.read(0xA0000 + 40 * 120 + 10);
                        r.write(0xA0000 + 40 * 120 + 10, 0xFF);
                    }},
        LaterChange{"attribute_palette", [](VgaRig& r) { r.m().setVideoMode(0x0D); for (uint32_t i = 0; i < 8000; ++i) r.write(0xA0000 + i, 0x0F); },
                    [](VgaRig& r) { r.attribute(0x0F, 0x3F); }},
        LaterChange{"text_cell", textWithCells, [](VgaRig& r) { r.write(0xB8000 + 2 * (80 * 12 + 40), 'Z'); }},
        LaterChange{"text_font", textWithCells, [](VgaRig& r) { uploadGlyphRow(r, 'C', 5, 0xFF); }},
        LaterChange{"text_cursor", textWithCells, [](VgaRig& r) { r.crtc(0x0F, 0x90); }},
        LaterChange{"text_attribute_palette", textWithCells, [](VgaRig& r) { r.attribute(0x0E, 0x3C); }},
        LaterChange{"text_blinking_char_then_the_blink", textWithCells,
                    [](VgaRig& r) {
                        r.write(0xB8000 + 2 * (80 * 12 + 40) + 1, 0x9E);
                        // The frames run inside the change, so the blink must show on a cell with
                        // no further write.
                        r.frames(14);
                    }},
        LaterChange{"dac_entry_of_a_two_colour_line", mode13WithBands, [](VgaRig& r) { r.dac(0x13, 63, 63, 0); }},
        LaterChange{"dac_entry_of_the_black_lines", mode13WithBands, [](VgaRig& r) { r.dac(0, 0, 0, 40); }},
        LaterChange{"dac_entries_no_line_shows", mode13WithBands,
                    [](VgaRig& r) {
                        r.dac(0x11, 63, 63, 0);
                        r.dac(0x12, 63, 63, 0);
                        // None of 11h, 12h or 80h appears in the bands, which use 0, 10h, 13h and
                        // 40h.
                        r.dac(0x80, 63, 63, 0);
                    },
                    false},
        LaterChange{"dac_mask", mode13WithBands, [](VgaRig& r) { r.out(0x3C6, 0x0F); }},
        LaterChange{"overscan", mode13WithBands, [](VgaRig& r) { r.attribute(0x11, 0x13); }},
        LaterChange{"palette_register_of_one_plane_lines", mode0DhWithPlaneZeroBands,
                    [](VgaRig& r) { r.attribute(0x01, 0x3E); }},
        LaterChange{"palette_register_no_line_shows", mode0DhWithPlaneZeroBands,
                    [](VgaRig& r) { r.attribute(0x06, 0x3E); }, false},
        LaterChange{"colour_select_bank",
                    [](VgaRig& r) {
                        mode0DhWithPlaneZeroBands(r);
                        // P54S on, so colour select bits 1-0 pick the bank the change then sets.
                        r.attribute(0x10, 0x81);
                    },
                    [](VgaRig& r) { r.attribute(0x14, 0x03); }},
        LaterChange{"same_bytes_stored_again", mode13WithBands,
                    [](VgaRig& r) {
                        // A chain-4 read then write of the same byte leaves memory unchanged.
                        for (uint32_t i = 320 * 40; i < 320 * 120; ++i) r.write(0xA0000 + i, r.read(0xA0000 + i));
                    },
                    false},
        LaterChange{"page_flip", unchainedTwoPages, [](VgaRig& r) { setStart(r, 0x8000); }},
        LaterChange{"page_changed_while_hidden", unchainedTwoPages,
                    [](VgaRig& r) {
                        setStart(r, 0x8000);
                        // Page 8000h is shown for a frame, page 0 is written while hidden, then
                        // shown again: the write must appear.
                        r.frames(1);
                        r.seq(0x02, 0x0F);
                        r.write(0xA0000 + 80 * 30 + 7, 0xC3);
                        setStart(r, 0);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
