/*
 * Checks the full-picture part from four sides. The 64-by-64 scale table that fades values must
 * keep its rules. scalePalette must fade from black to the built-in palette. That palette must
 * have its fixed entries and must cover every colour index the picture's pixels use. A run under
 * the cue harness must take the expected number of frames, leave a black DAC and mode 13h, free
 * its memory and match the reference frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "cue_harness.h"
#include "parts/05_full_picture/full_picture.h"
#include "parts/parts.h"
#include "reference_frames.h"

namespace {

constexpr int kLevels = 64;

// The table is 64 rows of 64 steps, row v at offset v * 64, so value 10 at step 32 is byte 672.
uint8_t scaleAt(int v, int s) { return show::builtin::ScaleTable[v * kLevels + s]; }

TEST(ScaleTable, KeepsItsRules) {
    for (int i = 0; i < kLevels; ++i) {
        EXPECT_EQ(scaleAt(0, i), 0) << "row 0, step " << i;
        EXPECT_EQ(scaleAt(i, 0), 0) << "value " << i << ", step 0";
        // Step 63 is full scale, so that column must return the value unchanged.
        EXPECT_EQ(scaleAt(i, 63), i) << "value " << i << ", step 63";
        EXPECT_EQ(scaleAt(63, i), i) << "row 63, step " << i;
    }
    for (int v = 0; v < kLevels; ++v)
        for (int s = 0; s < kLevels; ++s) {
            // This is the ideal rounded product: value 10 at step 32 gives 320 / 63 = 5.08, so 5.
            // A tolerance of one lets the table round either way.
            const double rounded = std::floor(v * s / 63.0 + 0.5);
            EXPECT_LE(std::abs(scaleAt(v, s) - rounded), 1.0) << "value " << v << ", step " << s;
            if (s > 0) {
                // Each row must never fall as the step grows, so a fade never darkens on its way
                // up.
                EXPECT_GE(scaleAt(v, s), scaleAt(v, s - 1)) << "row " << v << " falls at step " << s;
            }
        }
}

TEST(FullPicture, ScalePaletteGoesFromBlackToThePicturePalette) {
    show::FullPicturePaletteBytes faded{};
    faded.fill(0xAA);
    // The 0xAA fill means step 0 has to overwrite every byte to pass.
    show::full_picture::scalePalette(faded, 0);
    for (uint8_t component : faded) EXPECT_EQ(component, 0);
    show::full_picture::scalePalette(faded, 63);
    for (size_t i = 0; i < faded.size(); ++i) EXPECT_EQ(faded[i], show::builtin::FullPicturePalette[i]) << "byte " << i;
    // Half way every component is about half of its value, never above it.
    show::full_picture::scalePalette(faded, 32);
    for (size_t i = 0; i < faded.size(); ++i) {
        EXPECT_LE(faded[i], show::builtin::FullPicturePalette[i]);
        EXPECT_NEAR(faded[i], show::builtin::FullPicturePalette[i] * 32 / 63.0, 1.0);
    }
}

TEST(FullPicture, PaletteHasItsFixedEntriesAndThePictureUsesOnlyItsOwnColours) {
    const uint8_t* palette = show::builtin::FullPicturePalette;
    auto entry = [&](int i) { return std::array<uint8_t, 3>{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]}; };
    EXPECT_EQ(entry(0), (std::array<uint8_t, 3>{61, 59, 57}));
    EXPECT_EQ(entry(56), (std::array<uint8_t, 3>{63, 63, 63}));
    // Entries 75 to 254 all hold one colour. The check below shows the picture never uses them.
    for (int i = 75; i < 255; ++i) EXPECT_EQ(entry(i), (std::array<uint8_t, 3>{0, 63, 0})) << "entry " << i;
    EXPECT_EQ(entry(255), (std::array<uint8_t, 3>{12, 24, 18}));

    std::ifstream file(std::string(RETRACE_DATA_DIR) + "/FILELINK.LNK", std::ios::binary);
    file.seekg(0x5E988);
    std::vector<uint8_t> picture(64'000);
    file.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    // This stops the test if the data file is missing or too short for the 64,000 pixels.
    ASSERT_TRUE(file);
    std::set<uint8_t> used(picture.begin(), picture.end());
    EXPECT_LE(*used.rbegin(), 74);
    EXPECT_GT(used.size(), 40u) << "a picture of 75 colours should use most of them";
}

constexpr uint64_t kCueFrame = 20;
constexpr uint64_t kPartFrames = 688;  // fade-in 64, hold 490, fade-out 64, black 70

TEST(FullPicture, RunsAtItsCueAndLeavesABlackPalette) {
    // The harness reports order 10 from frame 20 on and keeps the listed reference frames for
    // checkReferenceFrames.
    later_parts::CueHarness harness({{kCueFrame, 10}}, later_parts::referenceFrameNumbers("05_full_picture"));
    // The limit of 2000 frames bounds the run. The expected return frame is 20 + 1 + 688 = 709.
    ASSERT_TRUE(harness.runPart(show::runFullPicture, 2000));
    // The cue is seen at the end of frame 20; the part runs its 688 frames from there.
    EXPECT_EQ(harness.returnFrame, kCueFrame + 1 + kPartFrames);
    auto& vga = harness.machine().vga();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
    EXPECT_EQ(vga.seq(4), 0x0E) << "still the chained mode 13h";
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore) << "the block was freed";
    later_parts::checkReferenceFrames("05_full_picture", harness);
}

TEST(FullPicture, StartsFadingAtOnceWhenTheCueHasPassed) {
    // The music is at order 11 from frame 0, already past the part's cue at order 10.
    later_parts::CueHarness harness({{0, 11}});
    ASSERT_TRUE(harness.runPart(show::runFullPicture, 2000));
    // Started with the music already past order 10: no wait beyond loading.
    EXPECT_LE(harness.returnFrame, kPartFrames + 10);
}

}  // namespace
