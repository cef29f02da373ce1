// The closing picture, one bit per pixel: the production's name in outline above the text, and
// below it a small sun setting between hills over a grid that runs to the horizon. The rows the
// resting text covers stay empty, so that the words stand on the drifting dots alone.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "forge/image/text_mask.h"
#include "forge/parts/closing/closing_assets.h"

namespace forge {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 400;
constexpr int kHorizon = 375;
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

// Height of the hills above the horizon: low in the middle where the sun sets, rising to the
// screen's edges, never into the text.
int hillHeight(int x) {
    const double fromMiddle = std::abs(x - kWidth / 2.0) / (kWidth / 2.0);
    const double height = 3 + 11 * std::pow(fromMiddle, 1.6) + 2.5 * std::sin(x * 0.09 + 0.7) * fromMiddle +
                          1.5 * std::sin(x * 0.23 + 2.0);
    return std::clamp(static_cast<int>(std::lround(height)), 1, kHorizon - kClosingTextBottom - 2);
}

}  // namespace

Bytes closingPicture() {
    Canvas canvas;

    // The name, centred in the rows above the text, as an outline of its letters.
    const image::Mask name = image::renderTextToFit("DejaVuSans-Bold.ttf", "RETRACE", 250, kClosingTextTop - 12);
    const int left = (kWidth - name.width) / 2, top = (kClosingTextTop - name.height) / 2;
    auto ink = [&](int x, int y) { return name.at(x - left, y - top) >= 128; };
    for (int y = top - 1; y <= top + name.height; ++y)
        for (int x = left - 1; x <= left + name.width; ++x)
            if (ink(x, y) && (!ink(x - 1, y) || !ink(x + 1, y) || !ink(x, y - 1) || !ink(x, y + 1))) canvas.set(x, y);

    // The sun on the horizon: an outline and horizontal cuts, behind the hills.
    const int sunX = kWidth / 2;
    const double sunRadius = (kHorizon - kClosingTextBottom - 2) * kPixelAspect;
    auto hillTop = [](int x) { return kHorizon - hillHeight(x); };
    auto inSun = [&](int x, int y) {
        const double dx = x - sunX, dy = (y - kHorizon) * kPixelAspect;
        return dx * dx + dy * dy <= sunRadius * sunRadius;
    };
    for (int y = kClosingTextBottom; y < kHorizon; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (y >= hillTop(x) || !inSun(x, y)) continue;
            const bool edge = !inSun(x - 1, y) || !inSun(x + 1, y) || !inSun(x, y - 1);
            const int fromHorizon = kHorizon - y;
            const bool cut = fromHorizon < 12 && fromHorizon % 3 == 0;
            if (edge || cut) canvas.set(x, y);
        }
    // The hills' outline.
    for (int x = 0; x + 1 < kWidth; ++x) canvas.line(x, hillTop(x), x + 1, hillTop(x + 1));

    // The grid floor: lines towards the vanishing point on the horizon, left out where they would
    // crowd together at it, and cross lines closer together far away.
    canvas.line(0, kHorizon, kWidth - 1, kHorizon);
    constexpr int kFloorRows = kHeight - 1 - kHorizon;
    for (int i = -5; i <= 5; ++i)
        for (int y = kHorizon + 4; y < kHeight; ++y) {
            const double x = sunX + i * 36.0 * (y - kHorizon) / kFloorRows;
            canvas.set(static_cast<int>(std::lround(x)), y);
            // Shallow lines step sideways more than one pixel a row: join the steps.
            const double next = sunX + i * 36.0 * (y + 1 - kHorizon) / kFloorRows;
            for (int between = static_cast<int>(std::lround(std::min(x, next)));
                 between < static_cast<int>(std::lround(std::max(x, next))); ++between)
                canvas.set(between, y);
        }
    for (int k = 1; k <= 3; ++k) {
        const int y = kHorizon + static_cast<int>(std::lround(kFloorRows * (1 - 1.0 / (1 + 0.3 * k * k))));
        canvas.line(0, y, kWidth - 1, y);
    }
    return canvas.bytes();
}

}  // namespace forge
