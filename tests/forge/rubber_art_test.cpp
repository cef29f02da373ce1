/*
 * Checks the rubber part's generated assets: the texture is 16384 bytes drawn only in colours 1 to
 * 15, with more than ten of them in use, and the palette's first 48 bytes, its first sixteen RGB
 * entries, match a fixed list.
 */
#include <gtest/gtest.h>

#include <set>

#include "forge/parts/rubber/rubber_art.h"

namespace {

TEST(RubberArt, TextureUsesColours1To15AndThePaletteIsTheGivenOne) {
    const forge::Bytes texture = forge::rubberTexture();
    ASSERT_EQ(texture.size(), 16384u);
    const std::set<uint8_t> used(texture.begin(), texture.end());
    // The set is ordered, so begin and rbegin give the lowest and highest index used; colour 0
    // must never appear.
    EXPECT_GE(*used.begin(), 1);
    EXPECT_LE(*used.rbegin(), 15);
    EXPECT_GT(used.size(), 10u);

    const forge::Bytes palette = forge::rubberPalette();
    ASSERT_EQ(palette.size(), 768u);
    const forge::Bytes firstSixteen{0,  0,  0,  56, 40, 36, 32, 36, 44, 52, 28, 24, 48, 20, 16, 40,
                                    16, 8,  31, 14, 8,  23, 11, 8,  52, 48, 52, 40, 44, 48, 32, 40,
                                    52, 60, 48, 36, 52, 40, 28, 44, 32, 20, 36, 23, 12, 28, 24, 24};
    EXPECT_EQ(forge::Bytes(palette.begin(), palette.begin() + 48), firstSixteen);
}

}  // namespace
