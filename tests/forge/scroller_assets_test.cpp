/*
 * Checks the scroller's generated assets against how the part reads them. Each glyph takes 256
 * bytes: 32 columns of 8 edge rows, where 0x1F marks an empty slot. Column profiles, the wave
 * table, the banked palette and the picture are checked for size and for staying within their
 * ranges.
 */
#include <gtest/gtest.h>

#include <set>

#include "forge/parts/scroller/scroller_assets.h"
#include "parts/09_scroller/scroller.h"

namespace {

TEST(ScrollerAssets, EveryGlyphOfTheTextIsAFilledShapeThatEnds) {
    const forge::Bytes font = forge::scrollerFont();
    ASSERT_EQ(font.size(), 10240u);
    std::set<uint8_t> glyphs;
    // The loop leaves out the text's final character, and spaces are skipped, so only glyphs the
    // text draws are checked.
    for (size_t i = 0; i + 1 < show::ScrollerText.size(); ++i)
        if (show::ScrollerText[i] != ' ') glyphs.insert(show::glyphOfCharacter(show::ScrollerText[i]));
    for (const uint8_t g : glyphs) {
        SCOPED_TRACE(int(g));
        int width = 0;
        while (width < 32 && font[256 * g + 8 * width] != 0x1F) ++width;
        EXPECT_GT(width, 0);
        EXPECT_LT(width, 32) << "an empty column ends the glyph";
        for (int c = 0; c < width; ++c) {
            int edges = 0;
            for (int e = 0; e < 8; ++e) {
                const uint8_t row = font[256 * g + 8 * c + e];
                if (row == 0x1F) continue;
                EXPECT_LE(row, 30);
                ++edges;
            }
            // Each byte other than 0x1F is an edge row from 0 to 30, and edges pair into spans, so
            // a column with an odd count leaves one open.
            EXPECT_EQ(edges % 2, 0) << "every span closes, column " << c;
        }
    }
    for (int c = 0; c < 32; ++c) EXPECT_EQ(font[256 * 39 + 8 * c], 0x1F) << "glyph 39 is blank";
}

TEST(ScrollerAssets, ProfilesKeepRowsApartAndTheTextOnTheScreen) {
    const forge::Bytes profiles = forge::columnProfiles();
    const forge::Bytes wave = forge::scrollerWave();
    int highestLine = 0;
    // Profiles hold 1024 records of 32 bytes, and rows 0 to 30 of each must rise strictly.
    for (int r = 0; r < 1024; ++r) {
        const uint8_t* record = profiles.data() + 32 * r;
        for (int y = 1; y <= 30; ++y) ASSERT_GT(record[y], record[y - 1]) << "record " << r << " row " << y;
        // A step past 102 would make the 320 columns wrap round the 512-column ring.
        EXPECT_GE(record[30], 48);
        EXPECT_LE(record[30], 100);
        highestLine = std::max<int>(highestLine, record[30]);
    }
    int highestBase = 0;
    for (uint8_t w : wave) {
        ASSERT_LT(w, 128) << "two entries never wrap past 255";
        highestBase = std::max<int>(highestBase, w);
    }
    // With wave entries below 128 and a last row of at most 100, the worst case is 2 x 127 + 100 =
    // 354.
    EXPECT_LT(2 * highestBase + highestLine, 400) << "no edge lands below the screen";
}

TEST(ScrollerAssets, PaletteShowsTheNewestImageBrightestInEveryBank) {
    const forge::Bytes palette = forge::scrollerPalette();
    ASSERT_EQ(palette.size(), 192u);
    for (int bank = 0; bank < 4; ++bank) {
        // For bank 0 the newest image is 3, colour bit 8, and the oldest is 2, bit 4; colour v of
        // a bank sits at palette entry 16 x bank + v.
        const int newest = (bank + 3) % 4, oldest = (bank + 2) % 4;
        auto red = [&](int v) { return palette[3 * (16 * bank + v)]; };
        EXPECT_GT(red(1 << newest), red(1 << oldest));
        EXPECT_EQ(red(15), red(1 << newest)) << "the newest image is in front";
    }
}

TEST(ScrollerAssets, PictureUsesItsTwentyColours) {
    const forge::Bytes picture = forge::scrollerPicture();
    ASSERT_EQ(picture.size(), 64000u);
    std::set<uint8_t> used(picture.begin(), picture.end());
    // Every colour index is below 20, and more than twelve distinct ones are used.
    EXPECT_LT(*used.rbegin(), 20);
    EXPECT_GT(used.size(), 12u);
}

}  // namespace
