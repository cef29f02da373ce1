#include "forge/parts/trail/trail_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace forge {

namespace {

constexpr int kWaveEntries = 2048;
constexpr int kLineBytes = kTrailPageWidth / 4;
constexpr int kMirrorLine = kTrailPageLines - 1;  // line q and line 296 - q mirror each other
// Where the shapes stand at their home places: the far end just above the middle line on the
// left, the anchor higher up on the right, so that the stream and its mirror image spread from a
// common tail into two anchors.
constexpr double kFarEndColumn = 110.0, kFarEndLine = 144.0;
constexpr double kAnchorColumn = 255.0, kAnchorLine = 100.0;
constexpr double kLargestRadius = 46.0;
constexpr double kSmallestRadius = 3.0;
constexpr double kPixelAspect = 1.2;  // 320 x 200 on a 4:3 screen: pixels are taller than wide
constexpr double kTau = 2.0 * M_PI;

struct Extent {
    int left = 0, right = 0, up = 0, down = 0;  // furthest the trail carries each place, pixels
};

// How far each place strays from its home during the part, by the same fixed-point walk the part
// makes each frame (phases A, B, C, D moving by 10, -2, 2, 6 per frame).
std::array<Extent, kTrailShapeCount> trailExtents(const Bytes& wave) {
    std::array<Extent, kTrailShapeCount> extents{};
    auto w = [&](uint16_t phase) { return static_cast<int16_t>(static_cast<int8_t>(wave[phase % kWaveEntries])); };
    for (int t = 0; t < kTrailFrames; ++t) {
        uint16_t a = static_cast<uint16_t>(10 * t), b = static_cast<uint16_t>(-2 * t);
        uint16_t c = static_cast<uint16_t>(2 * t), d = static_cast<uint16_t>(6 * t);
        uint16_t x = 0, y = 0;
        for (int e = kTrailShapeCount - 1; e >= 0; --e) {
            const int dx = static_cast<int8_t>(x >> 8), dy = static_cast<int8_t>(y >> 8);
            // The part keeps the displacement as one signed 16-bit word; beyond it a shape would jump.
            if (std::abs(dy * kTrailPageWidth + dx) > INT16_MAX) throw std::logic_error("trail wave strays too far");
            Extent& extent = extents[e];
            extent.left = std::max(extent.left, -dx);
            extent.right = std::max(extent.right, dx);
            extent.up = std::max(extent.up, -dy);
            extent.down = std::max(extent.down, dy);
            x = static_cast<uint16_t>(x + w(a) + w(b));
            y = static_cast<uint16_t>(y + w(c) + w(d));
            a = static_cast<uint16_t>(a + 3), b = static_cast<uint16_t>(b + 1);
            c = static_cast<uint16_t>(c - 3), d = static_cast<uint16_t>(d + 1);
        }
    }
    return extents;
}

using Pixel = std::pair<int, int>;  // line, column

// Outline of shape e centred on (line, column) with the given radius in pixels across: a flower whose lobes grow in
// number and depth towards the anchor, with an inner ring turning the other way.
std::vector<Pixel> shapeOutline(int e, double line, double column, double radius) {
    const double progress = e / static_cast<double>(kTrailShapeCount - 1);
    const int lobes = 3 + static_cast<int>(progress * 5.0);
    const double depth = 0.10 + 0.22 * progress;
    const double turn = e * 0.11;
    std::vector<Pixel> pixels;
    // Traces one closed curve r(angle), keeping each pixel it enters once in a row.
    auto trace = [&](auto radiusAt) {
        const int steps = std::max(32, static_cast<int>(radius * 24));
        const size_t first = pixels.size();
        for (int i = 0; i < steps; ++i) {
            const double angle = kTau * i / steps;
            const double r = radiusAt(angle);
            const Pixel p{static_cast<int>(std::lround(line + r * std::sin(angle) / kPixelAspect)),
                          static_cast<int>(std::lround(column + r * std::cos(angle)))};
            if (pixels.size() == first || pixels.back() != p) pixels.push_back(p);
        }
    };
    trace([&](double angle) { return radius * (1.0 - depth + depth * std::cos(lobes * (angle - turn))); });
    if (radius >= 14.0) trace([&](double angle) { return radius * 0.45 * (1.0 - 0.3 * std::cos(3 * (angle + 2 * turn))); });
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

struct ShapePlan {
    double column, line, radius;  // home centre and radius (pixels across)
};

Bytes encodeShapes(const std::array<ShapePlan, kTrailShapeCount>& plans, double scale) {
    Bytes bytes;
    for (int e = 0; e < kTrailShapeCount; ++e) {
        const auto pixels = shapeOutline(e, plans[e].line, plans[e].column, plans[e].radius * scale);
        std::array<std::vector<uint16_t>, 4> lists;
        for (const auto& [line, x] : pixels) lists[x % 4].push_back(static_cast<uint16_t>(line * kLineBytes + x / 4));
        for (auto& list : lists) {
            if (list.size() > kTrailMaxListPoints) throw std::logic_error("trail shape list over 255 points");
            std::sort(list.begin(), list.end());
            bytes.push_back(static_cast<uint8_t>(list.size()));
            bytes.push_back(0);
            for (uint16_t offset : list) {
                bytes.push_back(static_cast<uint8_t>(offset));
                bytes.push_back(static_cast<uint8_t>(offset >> 8));
            }
        }
    }
    return bytes;
}

}  // namespace

Bytes trailWaveTable() {
    Bytes table(kWaveEntries);
    for (int i = 0; i < kWaveEntries; ++i) {
        const double t = kTau * i / kWaveEntries;
        const double value = 55.0 * std::sin(t) + 20.0 * std::sin(3 * t + 1.0) + 14.0 * std::sin(5 * t + 2.0);
        table[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(std::clamp(value, -127.0, 127.0))));
    }
    return table;
}

Bytes trailShapes() {
    const auto extents = trailExtents(trailWaveTable());
    // Home place and size per shape: as designed where the trail leaves room, otherwise moved and
    // shrunk so that wherever the trail carries the shape, it and its mirror image stay in the page.
    std::array<ShapePlan, kTrailShapeCount> plans{};
    for (int e = 0; e < kTrailShapeCount; ++e) {
        const double progress = e / static_cast<double>(kTrailShapeCount - 1);
        const Extent& x = extents[e];
        const double vertical = std::max(x.up, x.down);  // the mirror image moves the same way
        double radius = kSmallestRadius + (kLargestRadius - kSmallestRadius) * progress * progress;
        double lowColumn = 0, highColumn = -1, lowLine = 0, highLine = -1;
        for (; radius >= 1.0; radius -= 0.5) {
            lowColumn = x.left + radius + 2, highColumn = kTrailPageWidth - 1 - x.right - radius - 2;
            lowLine = vertical + radius / kPixelAspect + 2, highLine = kMirrorLine - vertical - radius / kPixelAspect - 2;
            if (lowColumn <= highColumn && lowLine <= highLine) break;
        }
        if (radius < 1.0) throw std::logic_error("trail wave carries a shape out of the page");
        const double column = kFarEndColumn + (kAnchorColumn - kFarEndColumn) * progress;
        const double line = kFarEndLine + (kAnchorLine - kFarEndLine) * std::sin(progress * M_PI / 2);
        plans[e] = {std::clamp(column, lowColumn, highColumn), std::clamp(line, lowLine, highLine), radius};
    }
    // The largest shapes whose points all fit in the asset, found by halving the interval.
    double fits = 0.0, overflows = 1.0;
    if (encodeShapes(plans, overflows).size() <= kTrailShapesBytes) fits = overflows;
    for (int round = 0; round < 8 && fits != overflows; ++round) {
        const double scale = (fits + overflows) / 2;
        (encodeShapes(plans, scale).size() <= kTrailShapesBytes ? fits : overflows) = scale;
    }
    if (fits > 0.0) {
        Bytes bytes = encodeShapes(plans, fits);
        bytes.resize(kTrailShapesBytes, 0);
        return bytes;
    }
    throw std::logic_error("trail shapes do not fit their place in the file");
}

}  // namespace forge
