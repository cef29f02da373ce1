// The scroller's still picture: a sunset over the sea behind two ridges of hills, in the 20
// colours the part gives it (black, greys, browns and a ramp from dark red to yellow).
#include <algorithm>
#include <array>
#include <cmath>

#include "forge/image/colour_image.h"
#include "forge/image/palette_fit.h"
#include "forge/parts/scroller/scroller_assets.h"

namespace forge {

namespace {

using image::Rgb;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kHorizon = 128;
constexpr float kDither = 0.8f;

constexpr std::array<std::array<uint8_t, 3>, 20> kPictureColours{{
    {0, 0, 0},    {60, 60, 60}, {60, 56, 56}, {56, 56, 52}, {56, 52, 52}, {48, 44, 40}, {36, 32, 20},
    {24, 20, 8},  {12, 0, 0},   {16, 0, 0},   {20, 4, 0},   {24, 8, 0},   {28, 12, 0},  {32, 16, 0},
    {40, 20, 0},  {44, 28, 0},  {48, 32, 0},  {52, 40, 0},  {56, 48, 0},  {60, 60, 0},
}};

Rgb dac(int r, int g, int b) { return {r / 63.0f, g / 63.0f, b / 63.0f}; }

// Smooth value noise in one dimension, for ridges and wave streaks.
float hash(int n) {
    uint32_t h = static_cast<uint32_t>(n) * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0f;
}
float noise(float x) {
    const int i = static_cast<int>(std::floor(x));
    const float f = x - i;
    const float s = f * f * (3 - 2 * f);
    return hash(i) * (1 - s) + hash(i + 1) * s;
}
float ridge(float x, float scale, int octaves, int seed) {
    float sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * noise(x * scale + seed * 17.3f);
        total += amplitude;
        amplitude *= 0.5f;
        scale *= 2.1f;
    }
    return sum / total;
}

Rgb sky(float y, float dx, float dy) {
    // Dark red at the top to yellow at the horizon, with a glow around the sun.
    const float t = std::clamp(y / kHorizon, 0.0f, 1.0f);
    Rgb colour = image::mix(dac(10, 0, 0), dac(34, 14, 0), t);
    colour = image::mix(colour, dac(58, 48, 0), std::pow(t, 4.0f));
    const float glow = std::exp(-(dx * dx + dy * dy) / (2 * 38.0f * 38.0f));
    return image::mix(colour, dac(60, 56, 24), glow * 0.8f);
}

}  // namespace

Bytes scrollerPicture() {
    image::RgbImage picture(kWidth, kHeight);
    const float sunX = 196, sunY = 112, sunRadius = 22;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float dx = x - sunX, dy = y - sunY;
            Rgb colour;
            if (y < kHorizon) {
                colour = sky(static_cast<float>(y), dx, dy);
                // Thin clouds, lit from below.
                const float band = std::sin(y * 0.9f + 3 * ridge(x * 1.0f, 0.02f, 3, 4));
                const float cloud = std::clamp((ridge(x * 1.0f + y * 7.0f, 0.015f, 4, 9) - 0.55f) * 4, 0.0f, 1.0f) *
                                    (band > 0.6f ? 1.0f : 0.0f) * (y > 30 && y < 100 ? 1.0f : 0.0f);
                colour = image::mix(colour, dac(20, 4, 0), cloud * 0.85f);
                if (cloud > 0 && std::abs(dx) < 90) colour = image::mix(colour, dac(56, 44, 10), cloud * 0.5f * (1 - std::abs(dx) / 90));
                if (dx * dx + dy * dy < sunRadius * sunRadius) colour = image::mix(dac(60, 60, 30), dac(60, 60, 60), 1 - (dy + sunRadius) / (2 * sunRadius));
            } else {
                // The sea: darkening towards the viewer, the sun's path in broken streaks.
                const float depth = (y - kHorizon) / float(kHeight - kHorizon);
                colour = image::mix(dac(30, 12, 0), dac(8, 0, 0), std::sqrt(depth));
                const float width = 18 + 70 * depth;
                const float path = std::exp(-(dx * dx) / (2 * width * width));
                const float streak = ridge(x * 0.6f + y * 13.0f, 0.09f, 3, y);
                colour = image::mix(colour, dac(60, 54, 10), std::clamp(path * (streak - 0.35f) * 2.4f, 0.0f, 1.0f));
            }
            picture.at(x, y) = colour;
        }
    }
    // A far ridge on the horizon, and the dark near shore.
    for (int x = 0; x < kWidth; ++x) {
        const int far = kHorizon - static_cast<int>(10 + 30 * ridge(x * 1.0f, 0.012f, 5, 2));
        for (int y = far; y < kHorizon; ++y) picture.at(x, y) = image::mix(dac(24, 20, 8), dac(12, 0, 0), (y - far) / 40.0f);
        // The near shore: hills on the left that fall away into the sea on the right.
        const float hills = 56 * std::pow(ridge(x * 1.0f, 0.008f, 5, 7), 1.4f);
        const float slope = std::max(0.0f, (x - 150) * 0.95f);
        const int nearTop = static_cast<int>(kHorizon + 6 - hills * std::clamp(1.3f - x / 180.0f, 0.0f, 1.0f) + slope);
        for (int y = std::max(nearTop, 0); y < kHeight; ++y) picture.at(x, y) = dac(0, 0, 0);
    }

    image::Palette palette{};
    std::vector<uint8_t> usable;
    for (size_t i = 0; i < kPictureColours.size(); ++i) {
        palette[i] = kPictureColours[i];
        usable.push_back(static_cast<uint8_t>(i));
    }
    return image::quantise(picture, palette, usable, kDither);
}

}  // namespace forge
