/*
 * Tests the machine model's BIOS video services with VgaRig: mode sets against a table of register
 * values, the palettes the modes load, a user font, the cursor shape, and DOS text output. Each
 * mode-set case first leaves a different mode behind with video memory, a DAC entry and the DAC
 * mask changed. It then sets the mode and reads every register back through the index and data
 * ports. The later tests read the simulated VGA state directly, such as plane bytes and CRTC
 * values, to check what the services wrote.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "machine/bios_font.h"
#include "tests/machine/vga_rig.h"

namespace {

using vga_testing::VgaRig;

// The IBM PS/2 VGA parameter table as published (hardware reference, section 1.4).
struct ModeTable {
    // One row per mode: sequencer registers 1-4, 25 CRTC, 9 graphics controller and 20 attribute
    // registers, plus the miscellaneous output value.
    uint8_t mode;
    std::array<uint8_t, 4> seq;
    uint8_t misc;
    std::array<uint8_t, 25> crtc;
    std::array<uint8_t, 9> gc;
    std::array<uint8_t, 20> ac;
};

const ModeTable kTables[] = {
    {0x03, {0x00, 0x03, 0x00, 0x02}, 0x67,
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F,
      0x08}},
    {0x0D, {0x09, 0x0F, 0x00, 0x06}, 0x63,
     {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F,
      0x00}},
    {0x0E, {0x01, 0x0F, 0x00, 0x06}, 0x63,
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F,
      0x00}},
    {0x13, {0x01, 0x0F, 0x00, 0x0E}, 0x63,
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F,
      0x00}},
};

class BiosModeSet : public ::testing::TestWithParam<ModeTable> {};

TEST_P(BiosModeSet, ProgramsTheParameterTableAndClearsVideoMemory) {
    VgaRig rig;
    const ModeTable& t = GetParam();
    // Leave a different mode behind, with registers and memory changed.
    rig.m().setVideoMode(t.mode == 0x13 ? 0x0D : 0x13);
    for (auto& byte : rig.vga().state().vram) byte = 0xA5;
    rig.dac(0, 1, 2, 3);
    // The DAC mask is set to 0Fh here so that the later check for FFh shows the mode set restores
    // it.
    rig.out(0x3C6, 0x0F);
    rig.m().setVideoMode(t.mode);

    EXPECT_EQ(rig.in(0x3CC), t.misc);
    // Sequencer index i + 1 is compared with seq[i]; index 0 is not checked.
    for (uint8_t i = 0; i < 4; ++i) {
        rig.out(0x3C4, static_cast<uint8_t>(i + 1));
        EXPECT_EQ(rig.in(0x3C5), t.seq[i]) << "sequencer " << int(i + 1);
    }
    for (uint8_t i = 0; i < 25; ++i) {
        rig.out(0x3D4, i);
        EXPECT_EQ(rig.in(0x3D5), t.crtc[i]) << "CRTC " << int(i);
    }
    for (uint8_t i = 0; i < 9; ++i) {
        rig.out(0x3CE, i);
        EXPECT_EQ(rig.in(0x3CF), t.gc[i]) << "GC " << int(i);
    }
    for (uint8_t i = 0; i < 20; ++i) {
        // Reading 3DAh returns the attribute controller to index state, so the next write to 3C0h
        // is taken as an index; the 20h bit keeps the display enabled while registers are
        // selected.
        rig.in(0x3DA);
        rig.out(0x3C0, static_cast<uint8_t>(0x20 | i));
        EXPECT_EQ(rig.in(0x3C1), t.ac[i]) << "attribute " << int(i);
    }
    rig.in(0x3DA);
    // 34h is register 14h with the 20h bit set.
    rig.out(0x3C0, 0x34);
    EXPECT_EQ(rig.in(0x3C1), 0x00) << "colour select";
    EXPECT_EQ(rig.in(0x3C6), 0xFF) << "DAC mask";

    // Graphics memory is all zero; text memory holds blanks in light grey, the font in plane 2.
    const auto& s = rig.vga().state();
    // Samples one offset in 97 across the 64 KB of each plane.
    for (uint32_t offset = 0; offset < 0x10000; offset += 97) {
        if (t.mode == 0x03) {
            // In text mode, only even offsets below 8000h are checked, for character 20h in plane
            // 0 and attribute 07h in plane 1.
            if (offset < 0x8000 && offset % 2 == 0) {
                ASSERT_EQ(s.planeByte(0, static_cast<uint16_t>(offset)), 0x20) << offset;
                ASSERT_EQ(s.planeByte(1, static_cast<uint16_t>(offset)), 0x07) << offset;
            }
        } else {
            for (int p = 0; p < 4; ++p) ASSERT_EQ(s.planeByte(p, static_cast<uint16_t>(offset)), 0) << offset;
        }
    }
}

// The mode number is printed in decimal, giving the case names Mode3, Mode13, Mode14 and Mode19.
INSTANTIATE_TEST_SUITE_P(Modes, BiosModeSet, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

TEST(BiosPalette, Mode13hLoadsTheStandardTwoHundredFiftySixColours) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    const auto& dac = rig.vga().state().dac;
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(dac[0x06], (Rgb{0x2A, 0x15, 0x00}));  // brown
    EXPECT_EQ(dac[0x0F], (Rgb{0x3F, 0x3F, 0x3F}));
    EXPECT_EQ(dac[0x10], (Rgb{0x00, 0x00, 0x00}));  // grey ramp
    EXPECT_EQ(dac[0x1F], (Rgb{0x3F, 0x3F, 0x3F}));
    EXPECT_EQ(dac[0x20], (Rgb{0x00, 0x00, 0x3F}));  // first hue ring: blue, magenta, red, yellow, green
    EXPECT_EQ(dac[0x24], (Rgb{0x3F, 0x00, 0x3F}));
    EXPECT_EQ(dac[0x28], (Rgb{0x3F, 0x00, 0x00}));
    EXPECT_EQ(dac[0x2C], (Rgb{0x3F, 0x3F, 0x00}));
    EXPECT_EQ(dac[0x30], (Rgb{0x00, 0x3F, 0x00}));
    EXPECT_EQ(dac[0x37], (Rgb{0x00, 0x10, 0x3F}));
    EXPECT_EQ(dac[0x38], (Rgb{0x1F, 0x1F, 0x3F}));  // paler ring
    EXPECT_EQ(dac[0x68], (Rgb{0x00, 0x00, 0x1C}));  // darker rings
    EXPECT_EQ(dac[0xF7], (Rgb{0x0B, 0x0C, 0x10}));
    EXPECT_EQ(dac[0xF8], (Rgb{0x00, 0x00, 0x00}));
}

TEST(BiosPalette, TextAndPlanarModesLoadTheSixtyFourEgaColours) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);
    const auto& dac = rig.vga().state().dac;
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(dac[0x01], (Rgb{0x00, 0x00, 0x2A}));
    // In the mode 03h table, attribute register 6 holds 14h, so text colour 6 is shown with DAC
    // entry 14h.
    EXPECT_EQ(dac[0x14], (Rgb{0x2A, 0x15, 0x00}));  // the brown attribute register 6 points at
    EXPECT_EQ(dac[0x38], (Rgb{0x15, 0x15, 0x15}));
    EXPECT_EQ(dac[0x3F], (Rgb{0x3F, 0x3F, 0x3F}));
}

TEST(BiosFont, EightLineFontGivesFiftyRowsAndRecomputesTheCrtc) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);
    std::array<uint8_t, 64 * 8> font{};
    for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(i * 7 + 1);
    // Loads 64 glyphs of 8 bytes starting at code 0; the checks below read codes 0, 1 and 63 back
    // from plane 2.
    rig.m().loadUserFont(font.data(), 64, 0, 8);
    // The low bits of 47h give 8 scan lines per row (7 + 1). 8Fh, with bit 8 taken from the
    // overflow register, ends the display after 190h = 400 lines, and 400 / 8 gives 50 rows.
    EXPECT_EQ(rig.vga().crtc(0x09), 0x47);
    EXPECT_EQ(rig.vga().crtc(0x12), 0x8F);
    EXPECT_EQ(rig.m().cursorShape(), 0x0607);
    const auto& s = rig.vga().state();
    for (int c : {0, 1, 63})
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(s.planeByte(2, static_cast<uint16_t>(c * 32 + row)), font[c * 8 + row]) << c << "," << row;
    // Codes from 64 up keep the BIOS glyphs.
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(s.planeByte(2, static_cast<uint16_t>('A' * 32 + row)), machine::kBiosFont8x16['A' * 16 + row]);
    // Text access restored: odd/even at B8000h.
    EXPECT_EQ(rig.vga().seq(2), 0x03);
    EXPECT_EQ(rig.vga().seq(4), 0x03);
    EXPECT_EQ(rig.vga().gc(4), 0x00);
    EXPECT_EQ(rig.vga().gc(5), 0x10);
    EXPECT_EQ(rig.vga().gc(6), 0x0E);
    // With odd/even addressing, the odd address B8003h lands in plane 1 at offset 2.
    rig.write(0xB8000 + 3, 0x4E);
    EXPECT_EQ(s.planeByte(1, 2), 0x4E);
}

TEST(BiosCursor, ShapeIsStoredAndProgrammed) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);
    EXPECT_EQ(rig.m().cursorShape(), 0x0D0E);
    // The value is stored and programmed exactly as given, including the 20h bit of the start
    // line.
    rig.m().setCursorShape(0x2D, 0x0E);
    EXPECT_EQ(rig.m().cursorShape(), 0x2D0E);
    EXPECT_EQ(rig.vga().crtc(0x0A), 0x2D);
    EXPECT_EQ(rig.vga().crtc(0x0B), 0x0E);
}

// Each character cell takes two bytes of the text buffer, and the character code is read from
// plane 0 at twice the cell index.
std::string screenRow(VgaRig& rig, int row, int columns) {
    std::string text;
    for (int c = 0; c < columns; ++c) text += static_cast<char>(rig.vga().state().planeByte(0, static_cast<uint16_t>(2 * (80 * row + c))));
    return text;
}

TEST(BiosTeletype, DosOutputAppearsOnTheTextScreenWithTheCursorBehindIt) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);
    // "$" ends the string for printString and is not printed.
    rig.m().dos().printString("Exitcode 03h.\r\nok$");
    EXPECT_EQ(screenRow(rig, 0, 13), "Exitcode 03h.");
    EXPECT_EQ(screenRow(rig, 1, 3), "ok ");
    const uint16_t cursor = static_cast<uint16_t>((rig.vga().crtc(0x0E) << 8) | rig.vga().crtc(0x0F));
    // After "ok" on row 1, the cursor is at column 2: 80 + 2 = 82.
    EXPECT_EQ(cursor, 80 + 2);
}

TEST(BiosTeletype, ScrollsWhenTheLastRowIsPassed) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);
    // The screen holds 25 rows. Printing 26 lines, each followed by a line feed, scrolls it twice.
    for (int line = 0; line < 26; ++line) {
        rig.m().dos().printChar(static_cast<char>('a' + line));
        rig.m().dos().printString("\r\n$");
    }
    // 26 lines and a final line feed: the first two scrolled away, the last row blank.
    EXPECT_EQ(screenRow(rig, 0, 1), "c");
    EXPECT_EQ(screenRow(rig, 23, 1), "z");
    EXPECT_EQ(screenRow(rig, 24, 1), " ");
}

}  // namespace
