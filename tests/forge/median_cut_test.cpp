#include "forge/image/median_cut.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using forge::image::ColourBox;
using forge::image::medianCut;
using forge::image::MedianCutRule;
using forge::image::WeightedColour;

// Two greys and two reds: red spans 40 units, green and blue 0, so the one cut falls on red, at
// the point where half the pixels lie below it.
TEST(MedianCut, CutsTheWidestAxisAtTheWeightedMedian) {
    std::vector<WeightedColour> colours{{60, 0, 0, 1}, {20, 0, 0, 10}, {50, 0, 0, 1}, {30, 0, 0, 10}};
    const std::vector<ColourBox> boxes = medianCut(colours, 2, MedianCutRule{});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].begin, 0u);
    EXPECT_EQ(boxes[0].end, 2u);  // 10 of 22 pixels is short of half; 20 is not
    ASSERT_EQ(boxes[1].end, 4u);
    EXPECT_EQ(colours[0].r, 20);
    EXPECT_EQ(colours[1].r, 30);
    EXPECT_EQ(colours[3].r, 60);
}

// Red spans 50 and green 16: the plain rule cuts red, keeping the two dark colours together;
// with green counting four times (64) the cut is on green and the green colour stands alone.
TEST(MedianCut, ChannelWeightsChooseTheAxis) {
    const std::vector<WeightedColour> start{{0, 0, 0, 1}, {0, 16, 0, 3}, {40, 0, 0, 1}, {50, 0, 0, 1}};

    std::vector<WeightedColour> plain = start;
    const auto plainBoxes = medianCut(plain, 2, MedianCutRule{});
    ASSERT_EQ(plainBoxes.size(), 2u);
    EXPECT_EQ(plainBoxes[0].end, 2u);
    EXPECT_EQ(plain[0].r, 0);
    EXPECT_EQ(plain[1].r, 0);

    std::vector<WeightedColour> weighted = start;
    const auto weightedBoxes = medianCut(weighted, 2, MedianCutRule{.axisWeights = {1, 4, 1}});
    ASSERT_EQ(weightedBoxes.size(), 2u);
    EXPECT_EQ(weightedBoxes[1].begin, 3u);
    EXPECT_EQ(weighted[3].g, 16);
}

TEST(MedianCut, StopsWhenNoBoxHasTwoColours) {
    std::vector<WeightedColour> colours{{1, 2, 3, 5}, {4, 5, 6, 5}};
    EXPECT_EQ(medianCut(colours, 8, MedianCutRule{}).size(), 2u);
}

}  // namespace
