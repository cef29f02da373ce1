#include "forge/parts/trail/trail_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace forge {

namespace {

constexpr int kWaveEntries = 2048;
constexpr int kLineBytes = kTrailPageWidth / 4;
constexpr int kMirrorLine = kTrailPageLines - 1;  // line q and line 296 - q mirror each other
constexpr int kHomeColumn = kTrailPageWidth / 2;
constexpr int kMiddleLine = kMirrorLine / 2;
constexpr double kAnchorSeparation = 54.0;  // the anchor stands this far above the middle line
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
std::set<Pixel> shapeOutline(int e, double line, double column, double radius) {
    const double progress = e / static_cast<double>(kTrailShapeCount - 1);
    const int lobes = 3 + static_cast<int>(progress * 5.0);
    const double depth = 0.10 + 0.22 * progress;
    const double turn = e * 0.11;
    std::set<Pixel> pixels;
    auto plot = [&](double r, double angle) {
        const int x = static_cast<int>(std::lround(column + r * std::cos(angle)));
        const int y = static_cast<int>(std::lround(line + r * std::sin(angle) / kPixelAspect));
        pixels.insert({y, x});
    };
    const int steps = std::max(32, static_cast<int>(radius * 24));
    for (int i = 0; i < steps; ++i) {
        const double angle = kTau * i / steps;
        plot(radius * (1.0 - depth + depth * std::cos(lobes * (angle - turn))), angle);
        if (radius >= 14.0) plot(radius * 0.45 * (1.0 - 0.3 * std::cos(3 * (angle + 2 * turn))), angle);
    }
    return pixels;
}

struct ShapePlan {
    double line, radius, room;  // home line, designed radius, largest radius that stays in the page
};

Bytes encodeShapes(const std::array<ShapePlan, kTrailShapeCount>& plans, double scale) {
    Bytes bytes;
    for (int e = 0; e < kTrailShapeCount; ++e) {
        const double radius = std::min(plans[e].radius * scale, plans[e].room);
        const auto pixels = shapeOutline(e, plans[e].line, kHomeColumn, radius);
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
        const double value = 66.0 * std::sin(t) + 36.0 * std::sin(3 * t + 1.0) + 22.0 * std::sin(5 * t + 2.0);
        table[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(std::clamp(value, -127.0, 127.0))));
    }
    return table;
}

Bytes trailShapes() {
    const auto extents = trailExtents(trailWaveTable());
    // Home place and largest size per shape, shrunk where the trail would carry a shape or its
    // mirror image out of the page.
    std::array<ShapePlan, kTrailShapeCount> plans{};
    for (int e = 0; e < kTrailShapeCount; ++e) {
        const double progress = e / static_cast<double>(kTrailShapeCount - 1);
        const double line = kMiddleLine - kAnchorSeparation * std::pow(progress, 1.5);
        const double radius = kSmallestRadius + (kLargestRadius - kSmallestRadius) * progress * progress;
        const Extent& x = extents[e];
        const double roomAcross = std::min(kHomeColumn - x.left, kTrailPageWidth - 1 - kHomeColumn - x.right) - 2.0;
        // The mirror image stands at 296 - line, so both must fit: line - room >= 0, line + room <= 296.
        const double roomDown = (std::min(line - x.up, kMirrorLine - line - x.down) - 2.0) * kPixelAspect;
        plans[e] = {line, radius, std::min(roomAcross, roomDown)};
        if (plans[e].room < 1.0) throw std::logic_error("trail wave carries a shape out of the page");
    }
    // The largest shapes whose points all fit in the asset.
    for (double scale = 1.0; scale > 0.1; scale -= 0.01) {
        Bytes bytes = encodeShapes(plans, scale);
        if (bytes.size() <= kTrailShapesBytes) {
            bytes.resize(kTrailShapesBytes, 0);
            return bytes;
        }
    }
    throw std::logic_error("trail shapes do not fit their place in the file");
}

}  // namespace forge
