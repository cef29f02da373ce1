#include "forge/parts/caption/caption_art.h"

#include <array>
#include <cmath>

#include "forge/image/text_mask.h"

namespace forge {

namespace {

constexpr int kWidth = 320;
constexpr int kRows = 31;
constexpr int kLetterRows = 30;  // row 30 stays empty
constexpr int kFirstColumn = 33;
constexpr int kLastColumn = 288;
constexpr int kUpperRows = 11;   // rows 0-10 in colours 1-7, the rest in 8-15
constexpr int kUpperColours = 7;
constexpr int kLowerColours = 8;
constexpr int kRenderHeight = 240;  // ink height of the master rendering, 8x the caption's

constexpr std::array<std::array<uint8_t, 3>, 16> kCaptionColours{{
    {0, 0, 0}, {1, 44, 0}, {1, 40, 0}, {1, 37, 0}, {1, 34, 0}, {1, 31, 0}, {1, 28, 0}, {1, 25, 0},
    {48, 0, 36}, {42, 0, 30}, {37, 0, 24}, {31, 0, 19}, {26, 0, 14}, {20, 0, 10}, {15, 0, 7}, {10, 0, 4},
}};

uint8_t rowColour(int row) {
    if (row < kUpperRows) return static_cast<uint8_t>(1 + row * kUpperColours / kUpperRows);
    return static_cast<uint8_t>(8 + (row - kUpperRows) * kLowerColours / (kLetterRows - kUpperRows));
}

}  // namespace

Bytes captionPicture() {
    const image::Mask mask = image::renderText("DejaVuSansCondensed-Bold.ttf", "TEXTMODE PLASMA?", kRenderHeight * 100 / 73);
    const int width = kLastColumn - kFirstColumn + 1;
    Bytes picture(kWidth * kRows, 0);
    // Box-filter the master rendering down to the band, stretched to fill it exactly; a pixel is
    // ink when at least half of it is covered.
    for (int y = 0; y < kLetterRows; ++y) {
        const int y0 = y * mask.height / kLetterRows, y1 = (y + 1) * mask.height / kLetterRows;
        for (int x = 0; x < width; ++x) {
            const int x0 = x * mask.width / width, x1 = (x + 1) * mask.width / width;
            uint32_t sum = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) sum += mask.at(sx, sy);
            const uint32_t area = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            if (area != 0 && sum * 2 >= area * 255) picture[y * kWidth + kFirstColumn + x] = rowColour(y);
        }
    }
    return picture;
}

Bytes captionPalette() {
    Bytes palette(768, 0);
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) palette[i * 3 + k] = kCaptionColours[i][k];
    // Entries 16 to 254: fifteen ramps from dark to light in hues around the colour wheel.
    for (int i = 16; i < 255; ++i) {
        const int ramp = (i - 16) / 16;
        const double level = ((i - 16) % 16 + 1) / 16.0;
        const double hue = ramp * 2.0 * M_PI / 15.0;
        for (int k = 0; k < 3; ++k) {
            const double c = 0.5 + 0.5 * std::cos(hue - k * 2.0 * M_PI / 3.0);
            palette[i * 3 + k] = static_cast<uint8_t>(std::lround(63.0 * level * (0.25 + 0.75 * c)));
        }
    }
    for (int k = 0; k < 3; ++k) palette[255 * 3 + k] = 63;
    return palette;
}

}  // namespace forge
