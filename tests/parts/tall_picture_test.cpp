/*
 * Tests the tall-picture part against its palette table, its lowered-palette writer and full runs
 * under a cue harness. The palette tests compare DAC bytes with the 768-byte table directly. The
 * run tests drive the part through music cues. They then compare a held monitor frame with the
 * picture read from the data file, and check the DAC, CRTC and DOS memory left behind. A second
 * run starts with the music already past the hold and counts full-brightness frames from a
 * per-frame DAC sum.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "cue_harness.h"
#include "parts/03_tall_picture/tall_picture.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

using show::tall_picture::kFirstPictureLine;
using show::tall_picture::kPictureRows;
using show::tall_picture::kPictureWidth;

// Monitor raster: 7 border rows above the displayed lines; the active area starts at column 48
// with the centring of the BIOS timing, two dots per pixel.
constexpr int kFirstDisplayRow = 7;
constexpr int kFirstActiveColumn = 48;

// Byte i of the table holds three bytes per entry in red, green, blue order, each a DAC value from
// 0 to 63.
uint8_t paletteByte(int i) { return show::builtin::Picture400Palette[i]; }
uint32_t rgbOfEntry(int entry) {
    // Scales a 0–63 component to 8 bits with rounding: 63 gives (16,065 + 31) / 63 = 255 and 32
    // gives 8,191 / 63 = 130. The three results pack as 0xRRGGBB, the form the monitor frame's
    // pixels are compared in.
    auto to8 = [](uint8_t v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
    return (to8(paletteByte(entry * 3)) << 16) | (to8(paletteByte(entry * 3 + 1)) << 8) | to8(paletteByte(entry * 3 + 2));
}

TEST(TallPicturePalette, HasItsFixedEntries) {
    auto entry = [](int i) { return std::array<uint8_t, 3>{paletteByte(i * 3), paletteByte(i * 3 + 1), paletteByte(i * 3 + 2)}; };
    EXPECT_EQ(entry(0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(entry(1), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(entry(255), (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(entry(16), (std::array<uint8_t, 3>{59, 59, 59}));
    EXPECT_EQ(entry(31), (std::array<uint8_t, 3>{8, 8, 8}));
    EXPECT_EQ(entry(32), (std::array<uint8_t, 3>{63, 0, 0}));
    EXPECT_EQ(entry(47), (std::array<uint8_t, 3>{16, 0, 0}));
    for (int i = 17; i <= 47; ++i) {
        // Entries 16 to 31 form a grey ramp and 32 to 47 a red ramp, each falling by entry; the 64
        // added at 32 lets the red ramp restart at 63 above the grey ramp's last 8.
        EXPECT_LT(entry(i)[0], entry(i - 1)[0] + (i == 32 ? 64 : 0)) << "ramps fall: entry " << i;
        EXPECT_EQ(entry(i)[1], i < 32 ? entry(i)[0] : 0) << i;
    }
    // Entries 224 to 231 are black.
    for (int i = 224; i <= 231; ++i) EXPECT_EQ(entry(i), (std::array<uint8_t, 3>{0, 0, 0})) << i;
}

TEST(TallPicture, LoweredPaletteGoesDownByOneEachStepAndStopsAtBlack) {
    testing_support::TestShowOf<show::MusicContext> test;
    const auto& dac = test.machine().vga().state().dac;
    // Each amount is subtracted from every byte and clamped at 0: amount 0 leaves the table as it
    // is, and 63, the largest component, gives all black.
    for (int amount : {0, 1, 20, 63}) {
        show::tall_picture::writeLoweredPalette(test.theShow(), static_cast<uint8_t>(amount));
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(dac[i / 3][i % 3], std::max(0, paletteByte(i) - amount)) << "byte " << i << ", amount " << amount;
    }
}

TEST(TallPicture, RunsAtItsCueAndShowsOneRowPerScanLine) {
    later_parts::CueHarness harness({{20, 6}, {150, 7, 0}, {200, 7, 0x30}}, later_parts::referenceFrameNumbers("03_tall_picture"));
    ASSERT_TRUE(harness.runPart(show::runTallPicture, 2000));
    // Fade-in from frame 21, hold to the cue at 200, then 64 frames of fade-out.
    EXPECT_EQ(harness.returnFrame, 201u + 64u);

    // The picture's palette indices sit at 0x1F700 in the linked data file, one byte per pixel,
    // row after row.
    std::ifstream file(std::string(RETRACE_DATA_DIR) + "/FILELINK.LNK", std::ios::binary);
    file.seekg(0x1F700);
    std::vector<uint8_t> picture(kPictureWidth * kPictureRows);
    file.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    ASSERT_TRUE(file);
    // Frame 120 falls inside the hold, between the fade-in and the cue at frame 200, so the full
    // palette is showing.
    const machine::MonitorFrame& held = harness.kept.at(120);
    for (int line = 0; line < 400; ++line)
        for (int x = 0; x < kPictureWidth; ++x) {
            // Lines outside the picture band must be black. Each picture pixel covers two monitor
            // dots, so pixel x lands at columns 48 + 2x and 49 + 2x of raster row 7 + line.
            const bool inPicture = line >= kFirstPictureLine && line < kFirstPictureLine + kPictureRows;
            const uint32_t expected = inPicture ? rgbOfEntry(picture[(line - kFirstPictureLine) * kPictureWidth + x]) : 0;
            for (int dot = 0; dot < 2; ++dot)
                ASSERT_EQ(held.pixels[(kFirstDisplayRow + line) * held.width + kFirstActiveColumn + 2 * x + dot], expected)
                    << "line " << line << ", pixel " << x;
        }

    auto& vga = harness.machine().vga();
    // After the 64-step fade-out every DAC entry is black.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
    EXPECT_EQ(vga.crtc(0x09), 0x00) << "400 lines stay set";
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore) << "the block was freed";
    later_parts::checkReferenceFrames("03_tall_picture", harness);
}

TEST(TallPicture, FadesOutAtOnceWhenTheHoldHasPassed) {
    // The music is beyond order 7 already: the fade-out follows the fade-in directly.
    later_parts::CueHarness harness({{0, 8}});
    auto& vga = harness.machine().vga();
    std::vector<int> brightness;  // sum of all DAC components, per frame
    // The harness's own frame handler is captured and called first, so its cues still reach the
    // music before the DAC is summed.
    harness.test.onFrame = [&, cue = harness.test.onFrame](const machine::MonitorFrame& frame) {
        cue(frame);
        int sum = 0;
        for (const auto& entry : vga.state().dac) sum += entry[0] + entry[1] + entry[2];
        brightness.push_back(sum);
    };
    ASSERT_TRUE(harness.runPart(show::runTallPicture, 2000));
    // The brightness a frame has when the whole table sits in the DAC unlowered.
    int full = 0;
    for (size_t i = 0; i < 768; ++i) full += paletteByte(static_cast<int>(i));
    // Full colours come with fade step 63 and stay through step 64 and the first fade-out frame,
    // which writes the palette unchanged: three frames, no hold.
    EXPECT_EQ(std::count(brightness.begin(), brightness.end(), full), 3);
    // By the last frame the brightness must be under a thirty-second of full.
    EXPECT_LT(brightness.back(), full / 32) << "faded out at the end";
}

}  // namespace
