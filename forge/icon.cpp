/*
 * Renders the cairn close-up at kIconSizePx square and turns each pixel into 8-bit RGBA, top row
 * first. The colour comes from the picture, and the alpha comes from coverage, which rounds off
 * the square's corners. The result is saved as a PNG through libpng's simplified writer.
 */
#include "forge/icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "forge/parts/full_picture/still_life.h"

namespace forge {

namespace {

constexpr float kCornerRadiusPx = 18.0f;

uint8_t toByte(float component) { return static_cast<uint8_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f)); }

// How much of pixel (x, y) lies inside the rounded square, 0 to 1 (a one-pixel soft edge).
float coverage(int x, int y) {
    const float inner = kIconSizePx / 2.0f - kCornerRadiusPx;
    const float dx = std::max(0.0f, std::abs(x + 0.5f - kIconSizePx / 2.0f) - inner);
    const float dy = std::max(0.0f, std::abs(y + 0.5f - kIconSizePx / 2.0f) - inner);
    // Example at 128 px: inner is 46, so pixel (0, 0) gives dx = dy = 17.5 and hypot 24.7, and
    // 18.5 minus that clamps to 0. Any pixel within 46 px of the centre on both axes gives dx = dy
    // = 0 and so full coverage 1.
    return std::clamp(kCornerRadiusPx + 0.5f - std::hypot(dx, dy), 0.0f, 1.0f);
}

}  // namespace

void writeIcon(const std::filesystem::path& pngFile) {
    const image::RgbImage picture = cairnCloseUp(kIconSizePx);
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(kIconSizePx) * kIconSizePx * 4);
    for (int y = 0; y < kIconSizePx; ++y)
        for (int x = 0; x < kIconSizePx; ++x) {
            const image::Rgb& pixel = picture.at(x, y);
            rgba.insert(rgba.end(), {toByte(pixel.r), toByte(pixel.g), toByte(pixel.b), toByte(coverage(x, y))});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kIconSizePx;
    image.height = kIconSizePx;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, pngFile.c_str(), 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + pngFile.string() + ": " + image.message);
}

}  // namespace forge
