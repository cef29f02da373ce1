#pragma once
// Lines of text rendered from the DejaVu outlines into coverage masks, for lettering in pictures.
#include <cstdint>
#include <string_view>
#include <vector>

namespace forge::image {

struct Mask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // 0 = no ink, 255 = full ink, rows top to bottom
    uint8_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return coverage[static_cast<size_t>(y) * width + x];
    }
};

// `text` (ASCII) in the DejaVu face `fontFileName` (e.g. "DejaVuSans-Bold.ttf") at `pixelsPerEm`,
// cropped to its ink. Throws std::runtime_error when the font cannot be loaded.
Mask renderText(std::string_view fontFileName, std::string_view text, int pixelsPerEm);

// The largest size at which `text` fits in `maxWidth` × `maxHeight` pixels of ink, rendered.
Mask renderTextToFit(std::string_view fontFileName, std::string_view text, int maxWidth, int maxHeight);

}  // namespace forge::image
