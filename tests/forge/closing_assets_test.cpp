#include <gtest/gtest.h>

#include "forge/parts/closing/closing_assets.h"
#include "parts/12_closing/closing.h"

namespace {

int16_t curveAt(const forge::Bytes& curve, int s) { return static_cast<int16_t>(curve[2 * s] | (curve[2 * s + 1] << 8)); }

TEST(ClosingAssets, LinesWaitUnseenThenRiseAndRestWithinThePlane) {
    const forge::Bytes curve = forge::lineCurve();
    ASSERT_EQ(curve.size(), 512u);
    EXPECT_LT(curveAt(curve, 0) + 328, 0) << "a waiting line is not drawn";
    for (int s = 1; s < 256; ++s) {
        for (int base = 48; base <= 328; base += 40) ASSERT_LE(curveAt(curve, s) + base, 786) << s;
        ASSERT_GE(curveAt(curve, s), curveAt(curve, 255) - 3) << "at most a small overshoot";
    }
    EXPECT_GT(curveAt(curve, 1), curveAt(curve, 255)) << "lines rise from below";
    for (int s = 55; s < 256; ++s) ASSERT_EQ(curveAt(curve, s), curveAt(curve, 255)) << "settled before the next line";
    // The eight lines centred on the 400 rows of the screen.
    EXPECT_EQ(curveAt(curve, 255) + 48 - 409, 44);
}

TEST(ClosingAssets, FontHasEveryGlyphTheTextNeedsWithBlankMargins) {
    const forge::Bytes font = forge::closingFont();
    ASSERT_EQ(font.size(), 4096u);
    auto inked = [&](int glyph, int row) { return font[64 * glyph + 2 * row] | font[64 * glyph + 2 * row + 1]; };
    for (int i = 0; i < 480; ++i) {
        const uint8_t c = show::ClosingText[i];
        const int glyph = show::closingGlyphOf(c);
        int ink = 0;
        for (int row = 0; row < 32; ++row) ink += inked(glyph, row) != 0;
        if (c == ' ') EXPECT_EQ(ink, 0);
        else EXPECT_GT(ink, 0) << "character '" << char(c) << "'";
    }
    for (int glyph = 0; glyph < 64; ++glyph)
        for (int row : {0, 1, 2, 3, 28, 29, 30, 31}) ASSERT_EQ(inked(glyph, row), 0) << glyph << " row " << row;
    for (int row = 0; row < 32; ++row) EXPECT_EQ(inked(0, row), 0) << "glyph 0 is blank";
}

TEST(ClosingAssets, PictureAndStarsFitTheirPlaces) {
    EXPECT_EQ(forge::closingPicture().size(), 16000u);
    const forge::Bytes stars = forge::starList();
    ASSERT_EQ(stars.size(), 512u);
    EXPECT_NE(stars, forge::Bytes(512, 0));
}

}  // namespace
