#pragma once
// Single glyphs from the DejaVu outlines with their placement, for the forge's bitmap fonts.
#include <cstdint>
#include <string_view>
#include <vector>

namespace forge {

struct GlyphBitmap {
    int width = 0;
    int rows = 0;
    int left = 0;   // from the pen position to the first column
    int top = 0;    // from the baseline up to the first row
    int advance = 0;
    std::vector<uint8_t> coverage;  // 0-255, rows top to bottom
    uint8_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= rows) return 0;
        return coverage[static_cast<size_t>(y) * width + x];
    }
};

// One DejaVu face at one size. Throws std::runtime_error when the font cannot be loaded.
class GlyphFace {
public:
    GlyphFace(std::string_view fontFileName, int pixelsPerEm);
    ~GlyphFace();
    GlyphFace(const GlyphFace&) = delete;
    GlyphFace& operator=(const GlyphFace&) = delete;

    GlyphBitmap render(char32_t character) const;

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
};

}  // namespace forge
