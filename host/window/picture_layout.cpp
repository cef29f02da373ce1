/*
 * Places the monitor raster in an output area at the dots' aspect: screenWidthFor turns a height
 * into the width that keeps it, pictureRect picks the tallest centred picture that fits,
 * preferring whole multiples of the raster's height, and largestScaleFitting finds the largest
 * whole scale.
 */
#include "host/window/picture_layout.h"

#include <algorithm>

namespace host {

int screenWidthFor(int height, int rasterWidth, int rasterHeight) {
    const int64_t numerator = int64_t{height} * rasterWidth * kDotAspectWidth;
    const int64_t denominator = int64_t{rasterHeight} * kDotAspectHeight;
    // Adding half the denominator before dividing rounds to nearest.
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

PictureRect pictureRect(int outputWidth, int outputHeight, int rasterWidth, int rasterHeight) {
    if (outputWidth <= 0 || outputHeight <= 0 || rasterWidth <= 0 || rasterHeight <= 0) return {};
    // The tallest picture whose width still fits.
    const int64_t widthLimited = int64_t{outputWidth} * rasterHeight * kDotAspectHeight /
                                 (int64_t{rasterWidth} * kDotAspectWidth);
    int height = static_cast<int>(std::min<int64_t>(outputHeight, widthLimited));
    while (height < outputHeight && screenWidthFor(height + 1, rasterWidth, rasterHeight) <= outputWidth) ++height;
    // Whole scan-line multiples when that costs at most a tenth of the height.
    const int whole = height - height % rasterHeight;
    // Example with 400 raster lines: a fit of 1,000 gives whole 800, but 8,000 < 9,000 keeps
    // 1,000; a fit of 850 takes 800.
    if (whole >= rasterHeight && whole * 10 >= height * 9) height = whole;
    height = std::max(height, 1);
    const int width = std::clamp(screenWidthFor(height, rasterWidth, rasterHeight), 1, outputWidth);
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

int largestScaleFitting(int areaWidth, int areaHeight, int rasterWidth, int rasterHeight) {
    if (rasterWidth <= 0 || rasterHeight <= 0) return 1;
    int scale = 1;
    while (areaHeight >= (scale + 1) * rasterHeight &&
           areaWidth >= screenWidthFor((scale + 1) * rasterHeight, rasterWidth, rasterHeight))
        ++scale;
    return scale;
}

}  // namespace host
