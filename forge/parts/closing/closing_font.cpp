// The closing font: DejaVu Sans Mono Bold in 16 x 32 cells, one bit per pixel, ink centred with
// blank rows above and below so that a line may rise into place over the one below it.
#include <algorithm>
#include <array>
#include <string>

#include "forge/parts/closing/closing_assets.h"
#include "forge/parts/scroller/glyph_raster.h"

namespace forge {

namespace {

constexpr const char* kFontFile = "DejaVuSansMono-Bold.ttf";
constexpr int kPixelsPerEm = 23;
constexpr int kGlyphBytes = 64;
constexpr uint8_t kInkThreshold = 120;

// The glyph slot of a character as the part looks it up, and the character drawn there.
struct Slot {
    int glyph;
    char32_t shape;
};

std::vector<Slot> slots() {
    std::vector<Slot> result;
    for (char c = 'a'; c <= 'z'; ++c) result.push_back({c & 0x1F, static_cast<char32_t>(c)});
    for (char c = '0'; c <= '9'; ++c) result.push_back({c, static_cast<char32_t>(c)});
    // '#' and '$' stand in the text for '!' and ':'.
    result.push_back({'#', U'!'});
    result.push_back({'$', U':'});
    for (const char c : std::string("',.?!:-")) result.push_back({c, static_cast<char32_t>(c)});
    return result;
}

}  // namespace

Bytes closingFont() {
    Bytes font(64 * kGlyphBytes, 0);
    const GlyphFace face(kFontFile, kPixelsPerEm);
    const std::vector<Slot> all = slots();
    int ascent = 0, descent = 0;
    for (const Slot& slot : all) {
        const GlyphBitmap g = face.render(slot.shape);
        ascent = std::max(ascent, g.top);
        descent = std::max(descent, g.rows - g.top);
    }
    const int baseline = (kClosingGlyphHeight - ascent - descent) / 2 + ascent;
    for (const Slot& slot : all) {
        const GlyphBitmap g = face.render(slot.shape);
        const int left = (kClosingGlyphWidth - g.advance) / 2 + g.left;
        uint8_t* out = font.data() + slot.glyph * kGlyphBytes;
        for (int row = 0; row < kClosingGlyphHeight; ++row)
            for (int x = 0; x < kClosingGlyphWidth; ++x)
                if (g.at(x - left, row - (baseline - g.top)) >= kInkThreshold)
                    out[2 * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return font;
}

}  // namespace forge
