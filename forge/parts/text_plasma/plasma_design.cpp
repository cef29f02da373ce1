#include "forge/parts/text_plasma/plasma_design.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace forge {

namespace {

constexpr int kGlyphs = 64;
constexpr int kGlyphSize = 8;
constexpr int kRingCells = 1024;
constexpr int kOffsets = 4096;
constexpr int kTopColour = 15;
constexpr int kTopBackground = 7;  // attribute bit 7 blinks in this mode, so backgrounds stop at 7
constexpr double kTau = 2.0 * M_PI;

// The 64 pixels of a cell in the order the dot grows: nearest the middle first, ties by angle.
std::array<int, kGlyphs> dotOrder() {
    std::array<int, kGlyphs> order{};
    std::iota(order.begin(), order.end(), 0);
    auto key = [](int p) {
        const double dx = p % kGlyphSize - 3.5, dy = p / kGlyphSize - 3.5;
        return std::pair{std::lround((dx * dx + dy * dy) * 4), std::atan2(dy, dx)};
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    return order;
}

// Brightness along the ring, 0 (black) to 15 (full cyan); whole periods only, so the ring closes.
double ringBrightness(int cell) {
    const double t = kTau * cell / kRingCells;
    const double wave = 0.50 * std::sin(2 * t) + 0.30 * std::sin(5 * t + 1.3) + 0.20 * std::sin(11 * t + 0.4);
    return std::clamp(7.5 + 7.5 * wave / 0.9, 0.0, static_cast<double>(kTopColour));
}

}  // namespace

Bytes textWaveFont() {
    const auto order = dotOrder();
    Bytes font(kGlyphs * kGlyphSize, 0);
    for (int k = 0; k < kGlyphs; ++k)
        for (int i = 0; i < k; ++i) {
            const int p = order[i];
            font[k * kGlyphSize + p / kGlyphSize] |= static_cast<uint8_t>(0x80 >> (p % kGlyphSize));
        }
    return font;
}

Bytes textWaveCells() {
    Bytes cells(kRingCells * 2);
    for (int i = 0; i < kRingCells; ++i) {
        const double level = ringBrightness(i);
        // A dot of colour `fg` covering part `cover` of a cell of colour `bg` averages to `level`.
        int bg = std::min(static_cast<int>(level), kTopBackground);
        int fg = std::min(bg + 1, kTopColour);
        if (level > kTopBackground) fg = std::min(static_cast<int>(std::ceil(level)), kTopColour);
        if (fg == bg) fg = bg + 1;
        const double cover = std::clamp((level - bg) / (fg - bg), 0.0, 1.0);
        const int glyph = std::clamp(static_cast<int>(std::lround(cover * (kGlyphs - 1))), 0, kGlyphs - 1);
        cells[i * 2] = static_cast<uint8_t>(glyph);
        cells[i * 2 + 1] = static_cast<uint8_t>((bg << 4) | fg);
    }
    return cells;
}

Bytes textWaveOffsets() {
    Bytes offsets(kOffsets * 2);
    for (int i = 0; i < kOffsets; ++i) {
        const double t = kTau * i / kOffsets;
        const double value = 150.0 * std::sin(t) + 70.0 * std::sin(3 * t + 0.7) + 24.0 * std::sin(7 * t + 2.1);
        const auto cell = static_cast<uint16_t>(((std::lround(value) % kRingCells) + kRingCells) % kRingCells);
        offsets[i * 2] = static_cast<uint8_t>(cell);
        offsets[i * 2 + 1] = static_cast<uint8_t>(cell >> 8);
    }
    return offsets;
}

}  // namespace forge
