/*
 * Checks the set-up screen's picture and palette, built once for the whole suite. Menu colours may
 * appear only inside the menu rows and only unlit, each lit twin must be clearly brighter, the
 * border entry must match the picture's top row, and building again must give the same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "forge/setup/setup_art.h"

namespace {

using namespace forge::setup;

// SetUpTestSuite builds the art once and every test reads the same object; TearDownTestSuite
// deletes it and resets the pointer.
class SetupArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { art = new SetupArt(makeSetupArt()); }
    static void TearDownTestSuite() {
        delete art;
        art = nullptr;
    }
    // The picture is row-major, so pixel (x, y) sits at y x kPictureWidth + x.
    static uint8_t at(int x, int y) { return art->picture[static_cast<size_t>(y) * kPictureWidth + x]; }
    static SetupArt* art;
};
SetupArt* SetupArtTest::art = nullptr;

TEST_F(SetupArtTest, HasTheAssetSizesAndSixBitColours) {
    EXPECT_EQ(art->picture.size(), 128'000u);
    ASSERT_EQ(art->palette.size(), 768u);
    // Palette components are six-bit, so each must be at most 63.
    for (uint8_t c : art->palette) EXPECT_LE(c, 63);
}

TEST_F(SetupArtTest, MenuColoursAppearOnlyInsideTheMenuRowsAndUnlit) {
    int menuPixels[kMenuRows] = {};
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const uint8_t c = at(x, y);
            // Colours below kMenuFirstColour are ordinary picture colours, and only the rest must
            // obey the menu rules.
            if (c < kMenuFirstColour) continue;
            ASSERT_EQ(c & kLitBit, 0) << "lit colour in the picture at " << x << "," << y;
            ASSERT_GE(y, kMenuTop) << x;
            ASSERT_LT(y, kMenuTop + kMenuRows * kMenuRowHeight) << x;
            // Integer division picks the menu row, so pixels from kMenuTop to kMenuTop +
            // kMenuRowHeight - 1 count for row 0.
            ++menuPixels[(y - kMenuTop) / kMenuRowHeight];
        }
    // Each row holds a button with its label: many pixels, and both text and button shades.
    for (int row = 0; row < kMenuRows; ++row) EXPECT_GT(menuPixels[row], 1000) << "row " << row;
}

TEST_F(SetupArtTest, LitTwinsAreBrighterThanTheirUnlitColours) {
    // Brightness is the plain sum of the entry's three components.
    auto brightness = [&](int i) { return art->palette[3 * i] + art->palette[3 * i + 1] + art->palette[3 * i + 2]; };
    // The button face (no text) lit is brighter than unlit; the button edge likewise.
    for (int y = kMenuTop + 1; y < kMenuTop + kMenuRowHeight - 1; ++y) {
        const uint8_t c = at(kPictureWidth / 2 - 50, y);
        ASSERT_GE(c, kMenuFirstColour) << y;
        EXPECT_GT(brightness(c | kLitBit), brightness(c) + 40) << y;
    }
}

TEST_F(SetupArtTest, BorderEntryIsTheDarkBlueOfThePicturesEdges) {
    const uint8_t* border = &art->palette[3 * kBorderColour];
    EXPECT_LE(border[0] + border[1], 4);
    EXPECT_GE(border[2], border[0]);
    // The picture's top row is close to it (stars aside), so the border continues the picture.
    for (int k = 0; k < 3; ++k) {
        std::vector<int> row;
        for (int x = 0; x < kPictureWidth; ++x) row.push_back(art->palette[3 * at(x, 0) + k]);
        // nth_element puts the median at the middle, so a few bright star pixels cannot pull the
        // compared value away from the border.
        std::nth_element(row.begin(), row.begin() + kPictureWidth / 2, row.end());
        EXPECT_NEAR(row[kPictureWidth / 2], border[k], 2) << "component " << k;
    }
}

TEST_F(SetupArtTest, IsTheSameEveryRun) {
    // A fresh build must equal the suite's shared one byte for byte, picture and palette alike.
    const SetupArt again = makeSetupArt();
    EXPECT_EQ(again.picture, art->picture);
    EXPECT_EQ(again.palette, art->palette);
}

}  // namespace
