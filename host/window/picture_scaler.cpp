/*
 * Builds area-weighted taps for each axis and applies them to 0x00RRGGBB rasters. configure always
 * makes column taps, and makes row taps only when the height is not a whole multiple of the raster
 * lines. textureRowsFor maps changed raster lines to texture rows. scaleRows scales each needed
 * raster line across and, when rows are scaled, mixes up to three of those lines down. configure
 * sizes the mixing buffers, so it must run before scaleRows.
 */
#include "host/window/picture_scaler.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

constexpr int kWeightOne = 256;

// The weighted sum of a pixel's dots, per 8-bit channel; red and blue share one multiply.
inline uint32_t mix(const uint32_t* dots, const ScaleTap& tap) {
    // Red and blue lie 16 bits apart, and each channel times weights totalling 256 stays at most
    // 255 × 256, so neither lane spills into the other.
    uint32_t redBlue = 0;
    uint32_t green = 0;
    for (int i = 0; i < ScaleTap::kDots; ++i) {
        const auto w = static_cast<uint32_t>(tap.weights[static_cast<size_t>(i)]);
        if (w == 0) continue;
        redBlue += (dots[i] & 0xFF00FFu) * w;
        green += (dots[i] & 0x00FF00u) * w;
    }
    return ((redBlue >> 8) & 0xFF00FFu) | ((green >> 8) & 0x00FF00u);
}

// The dots under pixel x, each weighted by how much of the pixel it covers.
ScaleTap areaTap(int x, int source, int target) {
    // In 1/target of a dot, the pixel spans [x × source, (x + 1) × source) and dot i spans
    // [i × target, (i + 1) × target).
    const int64_t start = int64_t{x} * source;
    const int64_t end = start + source;
    ScaleTap tap;
    tap.index = static_cast<int>(start / target);
    int given = 0;
    for (int i = 0; i < ScaleTap::kDots; ++i) {
        const int64_t dotStart = (tap.index + int64_t{i}) * target;
        const int64_t overlap = std::max<int64_t>(0, std::min(end, dotStart + target) - std::max(start, dotStart));
        // Example: 3 dots to 2 pixels. Pixel 0 spans [0, 3) halves; dot 0 covers 2 of them, giving
        // weight 171, and dot 1 covers 1, giving 85. Pixel 1 starts at dot 1 with weights 85 and
        // 171.
        const auto weight = static_cast<int>((overlap * kWeightOne + source / 2) / source);
        tap.weights[static_cast<size_t>(i)] = weight;
        given += weight;
    }
    // The rounding (and, shrunk below half size, the dots past the third) go to the largest share.
    *std::max_element(tap.weights.begin(), tap.weights.end()) += kWeightOne - given;
    return tap;
}

}  // namespace

std::vector<ScaleTap> sharpScaleTaps(int source, int target) {
    std::vector<ScaleTap> taps(static_cast<size_t>(std::max(target, 0)));
    if (source <= 0 || target <= 0) return taps;
    for (int x = 0; x < target; ++x) taps[static_cast<size_t>(x)] = areaTap(x, source, target);
    return taps;
}

void PictureScaler::configure(int rasterWidth, int rasterHeight, int width, int height) {
    rasterWidth_ = rasterWidth;
    rasterHeight_ = rasterHeight;
    width_ = width;
    height_ = height;
    columnTaps_ = sharpScaleTaps(rasterWidth, width);
    rowTaps_.clear();
    // Whether this vector is empty is what rowsScaled tests, so a whole multiple keeps one texture
    // row per raster line.
    if (rasterHeight > 0 && height % rasterHeight != 0) rowTaps_ = sharpScaleTaps(rasterHeight, height);
    for (auto& line : lines_) line.assign(static_cast<size_t>(std::max(width, 0)), 0);
}

void PictureScaler::textureRowsFor(int firstLine, int endLine, int& first, int& end) const {
    if (!rowsScaled()) {
        first = firstLine;
        end = endLine;
        return;
    }
    // The range starts empty and widens over every texture row whose last weighted line is at or
    // after firstLine and whose first line is before endLine; if no row matches, it stays [0, 0).
    first = height_;
    end = 0;
    for (int y = 0; y < height_; ++y) {
        const ScaleTap& tap = rowTaps_[static_cast<size_t>(y)];
        int last = tap.index;
        for (int i = 1; i < ScaleTap::kDots; ++i)
            if (tap.weights[static_cast<size_t>(i)] != 0) last = tap.index + i;
        if (last >= firstLine && tap.index < endLine) {
            first = std::min(first, y);
            end = y + 1;
        }
    }
    if (end == 0) first = 0;
}

void PictureScaler::scaleLine(const uint32_t* line, uint32_t* out) const {
    for (int x = 0; x < width_; ++x) {
        const ScaleTap& tap = columnTaps_[static_cast<size_t>(x)];
        out[x] = tap.weights[0] == kWeightOne ? line[tap.index] : mix(line + tap.index, tap);
    }
}

void PictureScaler::scaleRows(const uint32_t* raster, int first, int end, uint32_t* out, int outPitch) const {
    for (int y = first; y < end; ++y) {
        uint32_t* row = out + static_cast<std::ptrdiff_t>(y - first) * outPitch;
        // Unscaled, texture row y is raster line y, copied whole.
        const ScaleTap& tap = rowsScaled() ? rowTaps_[static_cast<size_t>(y)] : ScaleTap{y, {kWeightOne, 0, 0}};
        if (tap.weights[0] == kWeightOne) {
            scaleLine(raster + static_cast<std::ptrdiff_t>(tap.index) * rasterWidth_, row);
            continue;
        }
        for (int i = 0; i < ScaleTap::kDots; ++i)
            if (tap.weights[static_cast<size_t>(i)] != 0)
                scaleLine(raster + static_cast<std::ptrdiff_t>(tap.index + i) * rasterWidth_, lines_[static_cast<size_t>(i)].data());
        std::array<uint32_t, ScaleTap::kDots> column{};
        for (int x = 0; x < width_; ++x) {
            for (int i = 0; i < ScaleTap::kDots; ++i)
                column[static_cast<size_t>(i)] = tap.weights[static_cast<size_t>(i)] != 0 ? lines_[static_cast<size_t>(i)][static_cast<size_t>(x)] : 0;
            row[x] = mix(column.data(), tap);
        }
    }
}

}  // namespace host
