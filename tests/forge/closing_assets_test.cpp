#include <gtest/gtest.h>

#include <algorithm>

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
        if (s > 1) {
            ASSERT_LE(curveAt(curve, s), curveAt(curve, s - 1)) << "lines only rise";
        }
    }
    EXPECT_GE(curveAt(curve, 1) - curveAt(curve, 255), 40) << "lines rise from well below their place";
    EXPECT_EQ(curveAt(curve, 250), curveAt(curve, 255)) << "at rest from step 250";
    // The bottom line comes up out of the screen's lower edge (row y shows on screen row y - 409).
    EXPECT_GE(curveAt(curve, 1) + 328 - 409 + 32, 400);
    // The eight lines centred on the 400 rows of the screen.
    EXPECT_EQ(curveAt(curve, 255) + 48 - 409, 44);
}

// Line 7 - j starts 55 frames after the line below it and sits 40 rows higher; it is drawn after
// it, over it. Its 32-row cell may cover the lower line's blank top rows, never its ink.
TEST(ClosingAssets, ARisingLineNeverCoversTheInkOfTheLineBelow) {
    const forge::Bytes curve = forge::lineCurve();
    const forge::Bytes font = forge::closingFont();
    int firstInkRow = 32;
    for (int glyph = 0; glyph < 64; ++glyph)
        for (int row = 0; row < 32; ++row)
            if (font[64 * glyph + 2 * row] | font[64 * glyph + 2 * row + 1]) firstInkRow = std::min(firstInkRow, row);
    for (int frame = 1; frame < 1050; ++frame) {
        const int upperStep = std::clamp(frame - 55, 0, 255), lowerStep = std::clamp(frame, 0, 255);
        if (upperStep == 0) continue;  // the upper line is not drawn yet
        const int upperTop = curveAt(curve, upperStep) - 40, lowerTop = curveAt(curve, lowerStep);
        ASSERT_LT(upperTop + 31, lowerTop + firstInkRow) << "frame " << frame << " cuts the ink below";
    }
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

// Strokes read on the wide pixels when no stroke is one pixel across or one row down.
TEST(ClosingAssets, FontStrokesAreAtLeastTwoPixelsAndTwoRows) {
    const forge::Bytes font = forge::closingFont();
    auto ink = [&](int glyph, int x, int y) {
        if (x < 0 || x >= 16 || y < 0 || y >= 32) return false;
        return (font[64 * glyph + 2 * y + x / 8] & (0x80 >> (x % 8))) != 0;
    };
    for (int i = 0; i < 480; ++i) {
        const int glyph = show::closingGlyphOf(show::ClosingText[i]);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x) {
                if (!ink(glyph, x, y)) continue;
                EXPECT_TRUE(ink(glyph, x - 1, y) || ink(glyph, x + 1, y))
                        << "'" << char(show::ClosingText[i]) << "' one pixel wide at " << x << ", " << y;
                EXPECT_TRUE(ink(glyph, x, y - 1) || ink(glyph, x, y + 1))
                        << "'" << char(show::ClosingText[i]) << "' one row high at " << x << ", " << y;
            }
    }
}

TEST(ClosingAssets, PictureLeavesTheTextRowsEmpty) {
    const forge::Bytes picture = forge::closingPicture();
    ASSERT_EQ(picture.size(), 16000u);
    for (int y = forge::kClosingTextTop; y < forge::kClosingTextBottom; ++y)
        for (int b = 0; b < 40; ++b) ASSERT_EQ(picture[40 * y + b], 0) << "row " << y;
    // The name above the text and the horizon below it are there.
    auto inked = [&](int fromRow, int toRow) {
        return std::any_of(picture.begin() + 40 * fromRow, picture.begin() + 40 * toRow, [](uint8_t v) { return v != 0; });
    };
    EXPECT_TRUE(inked(0, forge::kClosingTextTop));
    EXPECT_TRUE(inked(forge::kClosingTextBottom, 400));
}

TEST(ClosingAssets, PictureAndStarsFitTheirPlaces) {
    EXPECT_EQ(forge::closingPicture().size(), 16000u);
    const forge::Bytes stars = forge::starList();
    ASSERT_EQ(stars.size(), 512u);
    EXPECT_NE(stars, forge::Bytes(512, 0));
}

}  // namespace
