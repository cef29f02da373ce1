// The closing text's motion: the curve a line rises along, and the drifting dots.
#include <cmath>

#include "forge/parts/closing/closing_assets.h"

namespace forge {

namespace {

constexpr int kCurveSteps = 256;
constexpr int kRiseRows = 12;   // as far below its place as a line may start without covering
                                // the ink of the line beneath (the font leaves 4 blank rows)
constexpr int kRiseSteps = 54;  // settled before the line above appears, 55 frames later
constexpr int kStars = 256;
constexpr double kPi = 3.141592653589793;

void putWord(Bytes& bytes, int index, uint16_t value) {
    bytes[2 * index] = static_cast<uint8_t>(value);
    bytes[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

Bytes lineCurve() {
    Bytes curve(2 * kCurveSteps);
    // Waiting lines are not drawn; then a line appears a little low and rises with a small
    // overshoot, and rests from step 55 on.
    putWord(curve, 0, static_cast<uint16_t>(kLineCurveWaiting));
    for (int s = 1; s < kCurveSteps; ++s) {
        const double t = std::min(1.0, (s - 1) / double(kRiseSteps - 1));
        const double eased = 1 - std::pow(1 - t, 3) + 0.12 * std::sin(kPi * t) * t;
        const auto row = static_cast<int16_t>(std::lround(kLineCurveRest + kRiseRows * (1 - eased)));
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
