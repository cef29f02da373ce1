/*
 * Draws a string with FreeType onto a blank greyscale canvas and crops it to the pixels with ink.
 * FreeTypeFace holds one library and one face loaded from RETRACE_FONT_DIR, and releases both in
 * its destructor. Each renderText call opens its own face. renderTextToFit tries sizes from large
 * to small, rendering each, until the cropped ink fits.
 */
#include "forge/image/text_mask.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>
#include <string>

namespace forge::image {

namespace {

class FreeTypeFace {
public:
    explicit FreeTypeFace(std::string_view fileName) {
        const std::string path = std::string(RETRACE_FONT_DIR) + "/" + std::string(fileName);
        if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("cannot start FreeType");
        // The library is released here because a constructor that throws never runs the
        // destructor.
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            FT_Done_FreeType(library_);
            throw std::runtime_error("cannot load font " + path);
        }
    }
    ~FreeTypeFace() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace

Mask renderText(std::string_view fontFileName, std::string_view text, int pixelsPerEm) {
    FreeTypeFace font(fontFileName);
    FT_Face face = font.face();
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelsPerEm));

    // Lay the glyphs on a canvas with generous margins, then crop to the ink.
    const int canvasHeight = pixelsPerEm * 2;
    // The baseline sits 1.5 em down a 2 em canvas, leaving half an em below for descenders, and
    // the pen starts 1 em in. Example: 3 characters at 20 px give a canvas 200 by 40 with the
    // baseline at row 30.
    const int baseline = pixelsPerEm * 3 / 2;
    const int canvasWidth = pixelsPerEm * 2 * static_cast<int>(text.size() + 2);
    std::vector<uint8_t> canvas(static_cast<size_t>(canvasWidth) * canvasHeight, 0);
    int penX = pixelsPerEm;
    FT_UInt previous = 0;
    for (char c : text) {
        // Going through unsigned char makes bytes above 127 codes 128 to 255 rather than negative
        // values.
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<unsigned char>(c)));
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kerning;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
            // Kerning and advance are in 26.6 fixed point, so shifting by 6 gives whole pixels.
            penX += static_cast<int>(kerning.x >> 6);
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = penX + slot->bitmap_left + static_cast<int>(col);
                const int y = baseline - slot->bitmap_top + static_cast<int>(row);
                // Ink outside the canvas is dropped, and where glyphs overlap the stronger
                // coverage wins.
                if (x < 0 || y < 0 || x >= canvasWidth || y >= canvasHeight) continue;
                uint8_t& dst = canvas[static_cast<size_t>(y) * canvasWidth + x];
                dst = std::max(dst, bitmap.buffer[row * bitmap.pitch + col]);
            }
        penX += static_cast<int>(slot->advance.x >> 6);
        previous = glyph;
    }

    int left = canvasWidth, right = -1, top = canvasHeight, bottom = -1;
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x)
            if (canvas[static_cast<size_t>(y) * canvasWidth + x] != 0)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    Mask mask;
    // With no inked pixel, right stays -1 and the empty 0 by 0 mask is returned.
    if (right < 0) return mask;
    mask.width = right - left + 1;
    mask.height = bottom - top + 1;
    mask.coverage.resize(static_cast<size_t>(mask.width) * mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.coverage[static_cast<size_t>(y) * mask.width + x] = canvas[static_cast<size_t>(y + top) * canvasWidth + x + left];
    return mask;
}

Mask renderTextToFit(std::string_view fontFileName, std::string_view text, int maxWidth, int maxHeight) {
    // Sizes from twice maxHeight down to 5 are tried in turn, each a full render with a fresh font
    // load. If none fits, size 4 is returned whether it fits or not.
    for (int size = maxHeight * 2; size > 4; --size) {
        Mask mask = renderText(fontFileName, text, size);
        if (mask.width <= maxWidth && mask.height <= maxHeight) return mask;
    }
    return renderText(fontFileName, text, 4);
}

}  // namespace forge::image
