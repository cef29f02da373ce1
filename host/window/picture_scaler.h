#pragma once
// The raster scaled to its size on screen in one step, on the processor, so the display only has
// to copy it. Sharp scaling by area: each screen pixel is the average of the dots it covers, so
// every dot keeps the same width, whole factors repeat dots exactly, and blown up an edge blurs
// over at most one pixel. A pixel mixes at most three dots (all it can cover down to half size).
// When the target height is a whole multiple of the raster's lines only the width is scaled here
// (one texture row per raster line) and the display repeats each row, which it does exactly.
#include <array>
#include <cstdint>
#include <vector>

namespace host {

// One output pixel along an axis: the first dot it takes and the weights (of 256, together 256)
// of that dot and the next two.
struct ScaleTap {
    static constexpr int kDots = 3;
    int index = 0;
    std::array<int, kDots> weights{256, 0, 0};
    bool operator==(const ScaleTap&) const = default;
};

// Taps for scaling `source` dots to `target` pixels (both at least 1). Below half size a pixel
// takes only the first three dots it covers.
std::vector<ScaleTap> sharpScaleTaps(int source, int target);

class PictureScaler {
public:
    // The raster's size and the picture's size on screen.
    void configure(int rasterWidth, int rasterHeight, int width, int height);

    int textureWidth() const { return width_; }
    int textureHeight() const { return rowsScaled() ? height_ : rasterHeight_; }

    // The texture rows that raster rows [firstLine, endLine) feed: [first, end).
    void textureRowsFor(int firstLine, int endLine, int& first, int& end) const;
    // Writes texture rows [first, end) from `raster` (rasterWidth × rasterHeight, 0x00RRGGBB) to
    // `out`, whose first row is texture row `first`, `outPitch` pixels a row.
    void scaleRows(const uint32_t* raster, int first, int end, uint32_t* out, int outPitch) const;

private:
    bool rowsScaled() const { return !rowTaps_.empty(); }
    void scaleLine(const uint32_t* line, uint32_t* out) const;

    int rasterWidth_ = 0;
    int rasterHeight_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<ScaleTap> columnTaps_;
    std::vector<ScaleTap> rowTaps_;  // empty when the height is a whole multiple of the lines
    mutable std::array<std::vector<uint32_t>, ScaleTap::kDots> lines_;  // scaled lines being mixed
};

}  // namespace host
