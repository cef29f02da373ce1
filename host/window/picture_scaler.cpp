#include "host/window/picture_scaler.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

constexpr int kWeightOne = 256;

// a × (256 − w) + b × w, per 8-bit channel; red and blue share one multiply, green another.
inline uint32_t mix(uint32_t a, uint32_t b, int nextWeight) {
    const auto w = static_cast<uint32_t>(nextWeight);
    const uint32_t v = kWeightOne - w;
    const uint32_t redBlue = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const uint32_t green = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return redBlue | green;
}

}  // namespace

std::vector<ScaleTap> sharpScaleTaps(int source, int target) {
    std::vector<ScaleTap> taps(static_cast<size_t>(std::max(target, 0)));
    if (source <= 0 || target <= 0) return taps;
    const int64_t factor = (target + source - 1) / source;  // the whole blow-up, at least 1
    const int64_t blownUp = source * factor;
    for (int x = 0; x < target; ++x) {
        // Sampling the blown-up raster at the pixel's centre, p = (x + ½) × blownUp / target − ½,
        // as a fraction over 2 × target.
        const int64_t scaled = (2 * int64_t{x} + 1) * blownUp - target;
        int64_t texel = 0;
        int64_t weight = 0;
        if (scaled > 0) {
            texel = scaled / (2 * target);
            weight = ((scaled % (2 * target)) * kWeightOne + target) / (2 * target);
        }
        if (weight == kWeightOne) {
            ++texel;
            weight = 0;
        }
        const int64_t next = std::min(texel + 1, blownUp - 1);
        const auto dot = static_cast<int>(texel / factor);
        taps[static_cast<size_t>(x)] = {dot, next / factor == dot ? 0 : static_cast<int>(weight)};
    }
    return taps;
}

void PictureScaler::configure(int rasterWidth, int rasterHeight, int width, int height) {
    rasterWidth_ = rasterWidth;
    rasterHeight_ = rasterHeight;
    width_ = width;
    height_ = height;
    columnTaps_ = sharpScaleTaps(rasterWidth, width);
    rowTaps_.clear();
    if (rasterHeight > 0 && height % rasterHeight != 0) rowTaps_ = sharpScaleTaps(rasterHeight, height);
    lineA_.assign(static_cast<size_t>(std::max(width, 0)), 0);
    lineB_.assign(static_cast<size_t>(std::max(width, 0)), 0);
}

void PictureScaler::textureRowsFor(int firstLine, int endLine, int& first, int& end) const {
    if (!rowsScaled()) {
        first = firstLine;
        end = endLine;
        return;
    }
    first = height_;
    end = 0;
    for (int y = 0; y < height_; ++y) {
        const ScaleTap& tap = rowTaps_[static_cast<size_t>(y)];
        const int last = tap.nextWeight != 0 ? tap.index + 1 : tap.index;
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
        out[x] = tap.nextWeight == 0 ? line[tap.index] : mix(line[tap.index], line[tap.index + 1], tap.nextWeight);
    }
}

void PictureScaler::scaleRows(const uint32_t* raster, int first, int end, uint32_t* out, int outPitch) const {
    for (int y = first; y < end; ++y) {
        uint32_t* row = out + static_cast<std::ptrdiff_t>(y - first) * outPitch;
        if (!rowsScaled()) {
            scaleLine(raster + static_cast<std::ptrdiff_t>(y) * rasterWidth_, row);
            continue;
        }
        const ScaleTap& tap = rowTaps_[static_cast<size_t>(y)];
        scaleLine(raster + static_cast<std::ptrdiff_t>(tap.index) * rasterWidth_, tap.nextWeight == 0 ? row : lineA_.data());
        if (tap.nextWeight == 0) continue;
        scaleLine(raster + static_cast<std::ptrdiff_t>(tap.index + 1) * rasterWidth_, lineB_.data());
        for (int x = 0; x < width_; ++x) row[x] = mix(lineA_[static_cast<size_t>(x)], lineB_[static_cast<size_t>(x)], tap.nextWeight);
    }
}

}  // namespace host
