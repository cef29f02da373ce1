#include "host/window/picture_scaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

// How much of the picture's width each dot gets: its share of every output pixel, in 256ths.
std::vector<int> coverage(int source, int target) {
    std::vector<int> share(static_cast<size_t>(source), 0);
    for (const ScaleTap& tap : sharpScaleTaps(source, target))
        for (int i = 0; i < ScaleTap::kDots; ++i)
            if (tap.weights[static_cast<size_t>(i)] != 0)
                share[static_cast<size_t>(tap.index + i)] += tap.weights[static_cast<size_t>(i)];
    return share;
}

TEST(PictureScalerTest, WholeFactorsRepeatDotsWithHardEdges) {
    const auto whole = [](int index) { return ScaleTap{index, {256, 0, 0}}; };
    EXPECT_EQ(sharpScaleTaps(4, 8), (std::vector<ScaleTap>{whole(0), whole(0), whole(1), whole(1), whole(2), whole(2),
                                                           whole(3), whole(3)}));
    EXPECT_EQ(sharpScaleTaps(3, 3), (std::vector<ScaleTap>{whole(0), whole(1), whole(2)}));
}

TEST(PictureScalerTest, EveryDotKeepsTheSameWidthAtAnyScale) {
    // The raster's 736 dots at the widths of one and two lines a row (613, 1227) and in between:
    // each dot's share of the picture is its width on screen, to a few 256ths.
    for (const int target : {400, 613, 1000, 1227, 1600, 2133}) {
        const auto share = coverage(736, target);
        const double width = 256.0 * target / 736;
        for (size_t dot = 1; dot + 1 < share.size(); ++dot)
            ASSERT_NEAR(share[dot], width, 4) << "dot " << dot << " at width " << target;
    }
    // Blown up, an edge blurs over at most one pixel: between two dots there is at most one mixed pixel.
    const auto taps = sharpScaleTaps(736, 1227);
    for (size_t x = 1; x < taps.size(); ++x)
        EXPECT_FALSE(taps[x].weights[1] != 0 && taps[x - 1].weights[1] != 0 && taps[x].index == taps[x - 1].index)
            << "pixel " << x;
}

TEST(PictureScalerTest, RowsScaleOnlyWhenTheHeightIsNoWholeMultiple) {
    // Two dots by two lines: black over white.
    const std::vector<uint32_t> raster{0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF};
    PictureScaler scaler;
    scaler.configure(2, 2, 4, 4);
    EXPECT_EQ(scaler.textureHeight(), 2);  // the display repeats each row twice
    std::vector<uint32_t> out(4 * 2);
    scaler.scaleRows(raster.data(), 0, 2, out.data(), 4);
    EXPECT_EQ(out, (std::vector<uint32_t>{0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    int first = 0, end = 0;
    scaler.textureRowsFor(1, 2, first, end);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(end, 2);

    scaler.configure(2, 2, 2, 3);
    ASSERT_EQ(scaler.textureHeight(), 3);
    out.assign(2 * 3, 0);
    scaler.scaleRows(raster.data(), 0, 3, out.data(), 2);
    EXPECT_EQ(out[0], 0x000000u);
    EXPECT_EQ(out[4], 0xFFFFFFu);
    EXPECT_EQ(out[2], 0x7F7F7Fu);  // the middle row straddles the edge evenly
    EXPECT_EQ(out[2], out[3]);
    scaler.textureRowsFor(1, 2, first, end);  // the white line feeds the middle and the last row
    EXPECT_EQ(first, 1);
    EXPECT_EQ(end, 3);
}

}  // namespace
}  // namespace host
