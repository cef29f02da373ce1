/*
 * Wraps FreeType. The constructor opens a library and a face from RETRACE_FONT_DIR at one pixel
 * size. render rasterises one character into its own coverage buffer with its placement. The
 * destructor frees the face, then the library.
 */
#include "forge/parts/scroller/glyph_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>

namespace forge {

GlyphFace::GlyphFace(std::string_view fontFileName, int pixelsPerEm) {
    const std::string path = std::string(RETRACE_FONT_DIR) + "/" + std::string(fontFileName);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        // A constructor that throws runs no destructor, so the library is freed here.
        FT_Done_FreeType(library);
        throw std::runtime_error("cannot load font " + path);
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelsPerEm));
    // The handles are stored only once both calls have succeeded.
    library_ = library;
    face_ = face;
}

GlyphFace::~GlyphFace() {
    FT_Done_Face(static_cast<FT_Face>(face_));
    FT_Done_FreeType(static_cast<FT_Library>(library_));
}

GlyphBitmap GlyphFace::render(char32_t character) const {
    const auto face = static_cast<FT_Face>(face_);
    GlyphBitmap glyph;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    // If loading fails, the glyph comes back empty, with zero size and no coverage.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return glyph;
    const FT_GlyphSlot slot = face->glyph;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // The advance is in 26.6 fixed point, so shifting right by 6 drops the fraction: 640 becomes
    // 10 pixels.
    glyph.advance = static_cast<int>(slot->advance.x >> 6);
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    return glyph;
}

}  // namespace forge
