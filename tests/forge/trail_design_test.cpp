#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "forge/parts/trail/trail_design.h"
#include "parts/06_trail/trail.h"

namespace {

// The forge designs the trail for as many frames as the part runs.
static_assert(forge::kTrailFrames == show::kTrailFrames);

struct Point {
    int line, x;
};

// The shapes' pixels at their home places, list by list, as the part reads them.
std::vector<std::vector<Point>> shapePixels(const forge::Bytes& bytes, int& longestList) {
    std::vector<std::vector<Point>> shapes(forge::kTrailShapeCount);
    size_t at = 0;
    longestList = 0;
    for (int s = 0; s < forge::kTrailShapeCount; ++s)
        for (int list = 0; list < 4; ++list) {
            const int count = bytes.at(at) | (bytes.at(at + 1) << 8);
            longestList = std::max(longestList, count);
            at += 2;
            for (int i = 0; i < count; ++i, at += 2) {
                const int offset = bytes.at(at) | (bytes.at(at + 1) << 8);
                shapes[s].push_back({offset / 110, offset % 110 * 4 + list});
            }
        }
    return shapes;
}

// Wherever the wave carries a shape during the part, it and its mirror image stay inside the
// 440 x 297 page, so no point wraps into the other page or around a line end.
TEST(TrailDesign, EveryShapeAndItsMirrorStayInThePageForTheWholePart) {
    const forge::Bytes bytes = forge::trailShapes();
    ASSERT_EQ(bytes.size(), forge::kTrailShapesBytes);
    int longestList = 0;
    const auto shapes = shapePixels(bytes, longestList);
    EXPECT_LE(longestList, forge::kTrailMaxListPoints);
    EXPECT_LT(shapes.front().size() * 4, shapes.back().size()) << "shapes grow towards the anchor";

    // Extremes of each shape and its mirror at home.
    struct Box {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    };
    std::vector<Box> boxes(shapes.size());
    for (size_t s = 0; s < shapes.size(); ++s)
        for (const Point& p : shapes[s])
            for (int line : {p.line, 296 - p.line}) {
                Box& b = boxes[s];
                b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
                b.top = std::min(b.top, line), b.bottom = std::max(b.bottom, line);
            }

    show::TrailState state;
    const forge::Bytes wave = forge::trailWaveTable();
    for (int i = 0; i < show::kTrailWaveEntries; ++i) state.TrailWaveTable[i] = static_cast<int8_t>(wave[i]);
    auto waveAt = [&](int phase) { return static_cast<int8_t>(wave[phase & 2047]); };
    for (int frame = 0; frame < forge::kTrailFrames; ++frame) {
        show::computeTrailPath(state);
        // The walk outwards from the anchor in whole pixels, worked out here without 16-bit limits.
        double x = 0, y = 0;
        for (int e = forge::kTrailShapeCount - 1; e >= 0; --e) {
            const int k = forge::kTrailShapeCount - 1 - e;
            const int right = static_cast<int>(std::floor(x / 256)), down = static_cast<int>(std::floor(y / 256));
            ASSERT_EQ(static_cast<int16_t>(state.TrailPath[e]), down * 440 + right)
                << "place " << e << " in frame " << frame << " strays beyond a 16-bit displacement";
            const Box& b = boxes[e];
            ASSERT_TRUE(b.left + right >= 0 && b.right + right < 440 && b.top + down >= 0 && b.bottom + down <= 296)
                << "shape " << e << " leaves the page in frame " << frame << " (right " << right << ", down " << down << ")";
            x += waveAt(10 * frame + 3 * k) + waveAt(-2 * frame + k);
            y += waveAt(2 * frame - 3 * k) + waveAt(6 * frame + k);
        }
    }
}

TEST(TrailDesign, WaveIsSmoothAroundItsWholePeriod) {
    const forge::Bytes wave = forge::trailWaveTable();
    ASSERT_EQ(wave.size(), 2048u);
    for (size_t i = 0; i < wave.size(); ++i) {
        const int step = static_cast<int8_t>(wave[(i + 1) % wave.size()]) - static_cast<int8_t>(wave[i]);
        EXPECT_LE(std::abs(step), 2) << "entry " << i;
    }
}

}  // namespace
