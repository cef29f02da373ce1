#pragma once
// Anti-aliased text for the set-up picture: DejaVu outlines through FreeType, rendered four
// times over size and box-filtered down to a coverage mask.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace forge::setup {

struct TextMask {
    int width = 0;
    int height = 0;
    int baseline = 0;               // row of the baseline
    std::vector<uint8_t> coverage;  // 0-255, rows top to bottom
    uint8_t at(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x]; }
};

// `emRows` is the em height in picture rows; glyphs are narrowed by `widthScale` (the set-up
// screen's pixels are twice as wide as tall, so 0.5 keeps their shapes). Throws
// std::runtime_error when the font cannot be loaded.
TextMask renderText(std::string_view fontFile, std::string_view text, double emRows, double widthScale);

}  // namespace forge::setup
