// The closing text's motion: the curve a line rises along, and the drifting dots.
#include <algorithm>
#include <cmath>

#include "forge/parts/closing/closing_assets.h"

namespace forge {

namespace {

constexpr int kCurveSteps = 256;
// How far below its place a line appears: the bottom line then rises from the screen's lower
// edge. Lines start 55 frames apart and 40 rows apart, each drawn over the one below it; at the
// pace below, a rising line's 32-row cell stays off the ink of the line beneath (the font leaves
// 4 blank rows at the top), which a longer or faster rise would cut.
constexpr int kRiseRows = 44;
constexpr int kRiseSteps = 250;          // at rest from here on
constexpr double kSteadyShare = 0.7;     // steady speed for this share of the rise, then braking
constexpr int kStars = 256;

void putWord(Bytes& bytes, int index, uint16_t value) {
    bytes[2 * index] = static_cast<uint8_t>(value);
    bytes[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

Bytes lineCurve() {
    Bytes curve(2 * kCurveSteps);
    // A waiting line is not drawn. Then it rises at a steady pace and brakes evenly into its place.
    putWord(curve, 0, static_cast<uint16_t>(kLineCurveWaiting));
    const double speed = 2 / (1 + kSteadyShare);  // covers the whole rise by u = 1
    for (int s = 1; s < kCurveSteps; ++s) {
        const double u = std::min(1.0, (s - 1) / double(kRiseSteps - 1));
        const double braking = std::max(0.0, u - kSteadyShare);
        const double risen = speed * u - speed * braking * braking / (2 * (1 - kSteadyShare));
        const auto row = static_cast<int16_t>(std::lround(kLineCurveRest + kRiseRows * (1 - std::min(risen, 1.0))));
        putWord(curve, s, static_cast<uint16_t>(row));
    }
    return curve;
}

Bytes starList() {
    Bytes stars(2 * kStars);
    uint32_t seed = 0x2F6E2B1u;
    for (int k = 0; k < kStars; ++k) {
        seed = seed * 1664525u + 1013904223u;
        putWord(stars, k, static_cast<uint16_t>(seed >> 16));
    }
    return stars;
}

}  // namespace forge
