#include "host/window/picture_layout.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The VGA model's raster: 736 dots of the 25.175 MHz clock by 414 lines.
constexpr int kRasterWidth = 736;
constexpr int kRasterHeight = 414;

TEST(PictureLayoutTest, TheActiveAreaShowsAtFourToThree) {
    // 640 dots by 400 lines, shown 600 pixels tall.
    EXPECT_EQ(screenWidthFor(600, 640, 400), 800);
    EXPECT_EQ(screenWidthFor(828, kRasterWidth, kRasterHeight), 1227);  // 828 × 736 × 5 / (414 × 6) = 1226.7
}

TEST(PictureLayoutTest, FillsTheOutputAndSnapsToWholeLineMultiplesWhenClose) {
    struct Case {
        int outputWidth, outputHeight;
        PictureRect expected;
    };
    const Case cases[] = {
        {613, 414, {0, 0, 613, 414}},          // exactly one line a row
        {1240, 840, {6, 6, 1227, 828}},        // two rows a line, a little border
        {1280, 1024, {26, 98, 1227, 828}},     // width-limited to 864: 828 is close enough
        {1920, 1080, {160, 0, 1600, 1080}},    // 828 would waste a quarter: filled
        {2560, 1440, {213, 0, 2133, 1440}},    // 1,242 is 86 %: filled
        {1000, 1000, {0, 162, 1000, 675}},     // width-limited
        {400, 300, {0, 15, 400, 270}},         // smaller than the raster
        {800, 200, {252, 0, 296, 200}},        // limited by height
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pictureRect(c.outputWidth, c.outputHeight, kRasterWidth, kRasterHeight), c.expected)
            << c.outputWidth << "x" << c.outputHeight;
    }
    EXPECT_EQ(pictureRect(0, 600, kRasterWidth, kRasterHeight), PictureRect{});
}

TEST(PictureLayoutTest, ChoosesTheLargestScaleThatFits) {
    EXPECT_EQ(largestScaleFitting(1728, 972, kRasterWidth, kRasterHeight), 2);  // 90 % of 1920 × 1080
    EXPECT_EQ(largestScaleFitting(2304, 1296, kRasterWidth, kRasterHeight), 3);
    EXPECT_EQ(largestScaleFitting(800, 600, kRasterWidth, kRasterHeight), 1);
    EXPECT_EQ(largestScaleFitting(300, 200, kRasterWidth, kRasterHeight), 1);  // never below one
}

}  // namespace
}  // namespace host
