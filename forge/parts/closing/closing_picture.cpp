// The closing picture, one bit per pixel: a line drawing of a ringed sun setting behind
// mountains over a grid that runs to the horizon, and the production's name in outline.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "forge/image/text_mask.h"
#include "forge/parts/closing/closing_assets.h"

namespace forge {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 400;
constexpr int kHorizon = 262;
constexpr double kPi = 3.141592653589793;
// On a 4:3 screen a pixel of 320 x 400 is 1.67 times as wide as it is tall.
constexpr double kPixelAspect = 1.6667;

class Canvas {
public:
    Canvas() : bits_(kWidth * kHeight / 8, 0) {}
    void set(int x, int y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        bits_[(y * kWidth + x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    bool get(int x, int y) const {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
        return bits_[(y * kWidth + x) / 8] & (0x80 >> (x % 8));
    }
    void line(int x0, int y0, int x1, int y1) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        while (true) {
            set(x0, y0);
            if (x0 == x1 && y0 == y1) return;
            const int e2 = 2 * error;
            if (e2 >= dy) error += dy, x0 += sx;
            if (e2 <= dx) error += dx, y0 += sy;
        }
    }
    Bytes bytes() const { return bits_; }

private:
    Bytes bits_;
};

double ridge(double x) {
    return 34 + 22 * std::sin(x * 0.021 + 0.4) + 11 * std::sin(x * 0.057 + 2.0) + 5 * std::sin(x * 0.13 + 1.1);
}

}  // namespace

Bytes closingPicture() {
    Canvas canvas;
    const int sunX = 160, sunY = kHorizon - 10;
    const double sunRadius = 62;

    // The sun: an outline and horizontal cuts in its lower half, hidden by the mountains.
    auto mountainTop = [](int x) { return kHorizon - static_cast<int>(std::lround(ridge(x))); };
    auto inSun = [&](int x, int y) {
        const double dx = x - sunX, dy = (y - sunY) / kPixelAspect;
        return dx * dx + dy * dy <= sunRadius * sunRadius;
    };
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (y >= mountainTop(x)) continue;
            const bool inside = inSun(x, y);
            const bool edge = inside && (!inSun(x - 1, y) || !inSun(x + 1, y) || !inSun(x, y - 1) || !inSun(x, y + 1));
            const int fromBottom = sunY - y;
            const bool cut = inside && y > sunY - 60 && (fromBottom / 2) % (3 + fromBottom / 14) == 0;
            if (edge || cut) canvas.set(x, y);
        }
    // Two rings around the sun, broken where the mountains stand.
    for (int ring = 0; ring < 2; ++ring) {
        const double radius = sunRadius + 18 + 14 * ring;
        for (int a = 0; a < 2000; ++a) {
            const double angle = 2 * kPi * a / 2000;
            const int x = sunX + static_cast<int>(std::lround(radius * std::cos(angle)));
            const int y = sunY - static_cast<int>(std::lround(radius * std::sin(angle) * kPixelAspect * 0.6));
            if (y < mountainTop(x) && (a / 40) % 4 != 3) canvas.set(x, y);
        }
    }
    // The mountain outline, and a few lines of rock below the ridge.
    for (int x = 0; x + 1 < kWidth; ++x) canvas.line(x, mountainTop(x), x + 1, mountainTop(x + 1));
    for (int x = 6; x < kWidth; x += 23) {
        const int top = mountainTop(x);
        canvas.line(x, top + 3, x + 7, std::min(kHorizon - 2, top + 18));
    }

    // The grid floor: lines to the vanishing point, and cross lines closer together far away.
    canvas.line(0, kHorizon, kWidth - 1, kHorizon);
    for (int i = -12; i <= 12; ++i) canvas.line(sunX + i * 6, kHorizon, sunX + i * 60, kHeight - 1);
    for (int k = 1; k < 12; ++k) {
        const int y = kHorizon + static_cast<int>(std::lround(160.0 / (12 - k) * 0.9 + k * 0.5));
        if (y < kHeight) canvas.line(0, y, kWidth - 1, y);
    }

    // The name at the top, as an outline of its letters.
    const image::Mask name = image::renderTextToFit("DejaVuSans-Bold.ttf", "RETRACE", 250, 30);
    const int left = (kWidth - name.width) / 2, top = 8;
    auto ink = [&](int x, int y) { return name.at(x - left, y - top) >= 128; };
    for (int y = top - 1; y <= top + name.height; ++y)
        for (int x = left - 1; x <= left + name.width; ++x)
            if (ink(x, y) && (!ink(x - 1, y) || !ink(x + 1, y) || !ink(x, y - 1) || !ink(x, y + 1))) canvas.set(x, y);

    return canvas.bytes();
}

}  // namespace forge
