#include "host/record_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace host {
namespace {

constexpr int kWidth = 736;
constexpr int kHeight = 414;

machine::MonitorFrame frameOf(uint32_t seed) {
    machine::MonitorFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame.pixels[static_cast<size_t>(y) * kWidth + x] = ((x / 7 + y / 5) * 2654435761u + seed) & 0xFFFFFF;
    return frame;
}

// Planes the size of a picture, Y'CbCr 4:2:0 or G, B, R.
struct Planes {
    std::array<std::vector<uint8_t>, 3> bytes;
    std::array<uint8_t*, 3> data{};
    std::array<int, 3> strides{};
    Planes(PictureGeometry g, bool yuv) {
        strides = yuv ? std::array<int, 3>{g.width, g.width / 2, g.width / 2} : std::array<int, 3>{g.width, g.width, g.width};
        const std::array<int, 3> rows = yuv ? std::array<int, 3>{g.height, g.height / 2, g.height / 2}
                                            : std::array<int, 3>{g.height, g.height, g.height};
        for (int p = 0; p < 3; ++p) {
            bytes[static_cast<size_t>(p)].assign(static_cast<size_t>(strides[p]) * rows[p], 0xAA);
            data[static_cast<size_t>(p)] = bytes[static_cast<size_t>(p)].data();
        }
    }
    uint32_t rgb(int x, int y) const {  // G, B, R planes
        const size_t at = static_cast<size_t>(y) * strides[0] + x;
        return static_cast<uint32_t>(bytes[2][at]) << 16 | bytes[0][at] << 8 | bytes[1][at];
    }
    // Whether the block at (bx, by) holds the same bytes in every plane as in `other`.
    bool sameBlock(const Planes& other, int bx, int by, PictureGeometry g, bool yuv) const {
        for (size_t p = 0; p < 3; ++p) {
            const int shift = yuv && p > 0 ? 1 : 0, side = kPictureBlockPixels >> shift;
            const int width = g.width >> shift, height = g.height >> shift;
            for (int y = by * side; y < std::min(height, (by + 1) * side); ++y)
                for (int x = bx * side; x < std::min(width, (bx + 1) * side); ++x) {
                    const size_t at = static_cast<size_t>(y) * strides[p] + x;
                    if (bytes[p][at] != other.bytes[p][at]) return false;
                }
        }
        return true;
    }
};

struct Case {
    const char* name;
    int lines;
    PictureFormat format;
};

class RecordPictureChanges : public ::testing::TestWithParam<Case> {};

// Frames converted one after another, only their changed rows worked out again, come out as
// each would converted on its own; a block called unchanged is the same as in the frame before,
// and a change of a few pixels leaves nearly all blocks unchanged.
TEST_P(RecordPictureChanges, EqualTheWholePictureConvertedAfreshAndNameTheUnchangedBlocks) {
    const Case c = GetParam();
    const bool yuv = c.format != PictureFormat::Gbr;
    const PictureGeometry geometry = pictureGeometry(kWidth, kHeight, c.lines, yuv);
    RecordPicture running(kWidth, kHeight, geometry, c.format);
    Planes runningPlanes(geometry, yuv);
    const int columns = (geometry.width + kPictureBlockPixels - 1) / kPictureBlockPixels;
    const int rows = (geometry.height + kPictureBlockPixels - 1) / kPictureBlockPixels;
    machine::MonitorFrame frame = frameOf(1);
    for (int step = 0; step < 5; ++step) {
        if (step == 1) frame.pixels[5 * kWidth + 100] ^= 0x123456;  // one pixel
        if (step == 2)
            for (int y = 200; y < 260; ++y) frame.pixels[static_cast<size_t>(y) * kWidth + 3 * y] = 0xFFFFFF;
        if (step == 3) frame.pixels[static_cast<size_t>(kHeight - 1) * kWidth + kWidth - 1] = 0x00FF00;  // last row
        // Step 4: the same frame again.
        const Planes before = runningPlanes;
        running.convert(frame, runningPlanes.data.data(), runningPlanes.strides.data());

        const std::vector<uint8_t>& unchanged = running.unchangedBlocks();
        ASSERT_EQ(unchanged.size(), static_cast<size_t>(columns) * rows);
        int changedBlocks = 0;
        for (int by = 0; by < rows; ++by)
            for (int bx = 0; bx < columns; ++bx) {
                const bool same = runningPlanes.sameBlock(before, bx, by, geometry, yuv);
                if (unchanged[static_cast<size_t>(by * columns + bx)]) {
                    EXPECT_TRUE(same) << "step " << step << " block " << bx << ", " << by;
                } else {
                    ++changedBlocks;
                }
            }
        const int expectedAtMost[] = {columns * rows, 1, 2 * (60 * 3 / kPictureBlockPixels + 6), 1, 0};
        // Scaled, a dot's pixels may straddle blocks.
        const int slack = c.lines == 0 ? 1 : 4;
        if (step == 0) {
            EXPECT_EQ(changedBlocks, columns * rows);
        } else {
            EXPECT_LE(changedBlocks, slack * expectedAtMost[step]) << "step " << step;
        }

        RecordPicture fresh(kWidth, kHeight, geometry, c.format);
        Planes freshPlanes(geometry, yuv);
        fresh.convert(frame, freshPlanes.data.data(), freshPlanes.strides.data());
        for (size_t p = 0; p < 3; ++p) EXPECT_EQ(runningPlanes.bytes[p], freshPlanes.bytes[p]) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RecordPictureChanges,
                         ::testing::Values(Case{"raster_gbr", 0, PictureFormat::Gbr},
                                           Case{"raster_yuv", 0, PictureFormat::Yuv420Bt601},
                                           Case{"lines_1080_yuv", 1080, PictureFormat::Yuv420Bt709},
                                           Case{"lines_720_gbr", 720, PictureFormat::Gbr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordPicture, ScaledPicturesAreFourByThreeAndEven) {
    const PictureGeometry raster = pictureGeometry(65, 47, 0, true);
    EXPECT_EQ(raster.width, 66);
    EXPECT_EQ(raster.height, 48);
    EXPECT_FALSE(raster.squarePixels);
    const PictureGeometry hd = pictureGeometry(kWidth, kHeight, 1080, true);
    EXPECT_EQ(hd.width, 1440);
    EXPECT_EQ(hd.height, 1080);
    EXPECT_TRUE(hd.squarePixels);
    const PictureGeometry odd = pictureGeometry(kWidth, kHeight, 721, true);
    EXPECT_EQ(odd.height, 722);
    EXPECT_EQ(odd.width, 962);
}

// Upscaled with sharp pixels: each raster dot becomes a block of its own colour, 2 or 3 pixels
// wide and tall at 1080 lines, and only a pixel on the edge between two dots mixes them.
TEST(RecordPicture, ScalingKeepsDotsSharpAndShowsTheActiveAreaAndBorder) {
    machine::MonitorFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    // The border (columns 40-695) in grey, and a checkerboard of dots inside it.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 40; x < 696; ++x)
            frame.pixels[static_cast<size_t>(y) * kWidth + x] = (x >= 48 && x < 688 && (x + y) % 2) ? 0xFFFFFF : 0x808080;
    const PictureGeometry geometry = pictureGeometry(kWidth, kHeight, 1080, false);
    RecordPicture picture(kWidth, kHeight, geometry, PictureFormat::Gbr);
    Planes planes(geometry, false);
    picture.convert(frame, planes.data.data(), planes.strides.data());
    auto at = [&](int x, int y) { return planes.rgb(x, y); };
    // The picture's edges are the border, with a few black columns beyond it.
    EXPECT_EQ(at(0, 540), 0u);
    EXPECT_EQ(at(20, 540), 0x808080u);
    EXPECT_EQ(at(1419, 540), 0x808080u);
    EXPECT_EQ(at(1439, 540), 0u);
    // Across a row of the checkerboard: runs of pure white or grey, 2 or 3 long, with at most one
    // mixed pixel between them.
    const int y = 540;
    int run = 0, mixed = 0, runs = 0;
    uint32_t last = 0;
    for (int x = 200; x < 1200; ++x) {
        const uint32_t v = at(x, y);
        if (v == 0xFFFFFF || v == 0x808080) {
            run = v == last ? run + 1 : 1;
            if (v != last) ++runs;
            last = v;
            mixed = 0;
        } else {
            EXPECT_EQ(++mixed, 1) << "x " << x;
        }
        EXPECT_LE(run, 3) << "x " << x;
    }
    EXPECT_GT(runs, 1000 / 3);
}

TEST(RecordPicture, ColoursTakeTheirStandardYCbCr) {
    struct Expected {
        uint32_t rgb;
        PictureFormat format;
        std::array<int, 3> ycbcr;
    };
    const Expected cases[] = {
        {0x000000, PictureFormat::Yuv420Bt601, {16, 128, 128}},  {0xFFFFFF, PictureFormat::Yuv420Bt601, {235, 128, 128}},
        {0xFF0000, PictureFormat::Yuv420Bt601, {81, 90, 240}},   {0x0000FF, PictureFormat::Yuv420Bt601, {41, 240, 110}},
        {0xFF0000, PictureFormat::Yuv420Bt709, {63, 102, 240}},  {0x00FF00, PictureFormat::Yuv420Bt709, {173, 42, 26}},
    };
    for (const Expected& c : cases) {
        machine::MonitorFrame frame;
        frame.width = 2;
        frame.height = 2;
        frame.pixels.assign(4, c.rgb);
        const PictureGeometry geometry = pictureGeometry(2, 2, 0, true);
        RecordPicture picture(2, 2, geometry, c.format);
        Planes planes(geometry, true);
        picture.convert(frame, planes.data.data(), planes.strides.data());
        EXPECT_EQ(planes.bytes[0][0], c.ycbcr[0]) << std::hex << c.rgb;
        EXPECT_EQ(planes.bytes[1][0], c.ycbcr[1]) << std::hex << c.rgb;
        EXPECT_EQ(planes.bytes[2][0], c.ycbcr[2]) << std::hex << c.rgb;
    }
}

}  // namespace
}  // namespace host
