/*
 * Renders one line of text through FreeType into an anti-aliased coverage mask. Glyphs are laid
 * out and drawn at four times the size into one large bitmap, and each 4 x 4 block of it is then
 * averaged into one mask pixel. A Face holds the library and the font for the call and releases
 * them on return or on a throw. Layout takes two passes: the first finds each glyph's pen
 * position, with kerning, and the total width; the second renders each glyph at its pen.
 */
#include "forge/setup/setup_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#ifndef RETRACE_FONT_DIR
#define RETRACE_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace forge::setup {

namespace {

constexpr int kOversample = 4;

// Owns the FreeType library and one face for the length of a rendering.
class Face {
public:
    explicit Face(std::string_view file) {
        const std::string path = std::string(RETRACE_FONT_DIR) + "/" + std::string(file);
        if (FT_Init_FreeType(&library_)) throw std::runtime_error("FreeType cannot start");
        if (FT_New_Face(library_, path.c_str(), 0, &face_)) {
            FT_Done_FreeType(library_);
            throw std::runtime_error("cannot load font " + path);
        }
    }
    ~Face() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face get() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace

TextMask renderText(std::string_view fontFile, std::string_view text, double emRows, double widthScale) {
    Face face(fontFile);
    FT_Face f = face.get();
    // FreeType sizes are 26.6 fixed point (64 units a pixel), and at 72 dpi a point is a pixel;
    // emRows 8 with widthScale 0.5 gives emY 2048 (32 oversampled rows) and emX 1024 (16 columns).
    const auto emY = static_cast<FT_F26Dot6>(std::lround(emRows * kOversample * 64));
    const auto emX = static_cast<FT_F26Dot6>(std::lround(emRows * widthScale * kOversample * 64));
    FT_Set_Char_Size(f, emX, emY, 72, 72);

    // The ascender is rounded up and the negative descender rounded down, so the bitmap's height
    // covers the whole line.
    const int ascender = static_cast<int>(std::ceil(f->size->metrics.ascender / 64.0));
    const int descender = static_cast<int>(std::floor(f->size->metrics.descender / 64.0));
    // First pass: the pen positions and the extent.
    std::vector<int> pens;
    int pen = 0;
    FT_UInt previous = 0;
    for (char c : text) {
        const FT_UInt glyph = FT_Get_Char_Index(f, static_cast<unsigned char>(c));
        if (previous && glyph) {
            FT_Vector kerning;
            // Kerning is added before this glyph's pen is recorded, so it moves this glyph against
            // the one before; a failed kerning query adds nothing.
            if (!FT_Get_Kerning(f, previous, glyph, FT_KERNING_DEFAULT, &kerning)) pen += static_cast<int>(kerning.x / 64);
        }
        pens.push_back(pen);
        if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_HINTING)) throw std::runtime_error("cannot load a glyph");
        pen += static_cast<int>(std::lround(f->glyph->advance.x / 64.0));
        previous = glyph;
    }
    // A margin of kOversample columns on each side keeps ink that reaches left of its pen or past
    // the last advance; the second pass shifts every column by the same amount.
    const int bigWidth = pen + kOversample * 2;
    const int bigHeight = ascender - descender;
    std::vector<uint8_t> big(static_cast<size_t>(bigWidth) * bigHeight, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const FT_UInt glyph = FT_Get_Char_Index(f, static_cast<unsigned char>(text[i]));
        if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) throw std::runtime_error("cannot render a glyph");
        const FT_Bitmap& bitmap = f->glyph->bitmap;
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            const int row = ascender - f->glyph->bitmap_top + static_cast<int>(y);
            if (row < 0 || row >= bigHeight) continue;
            for (unsigned x = 0; x < bitmap.width; ++x) {
                const int column = pens[i] + f->glyph->bitmap_left + static_cast<int>(x) + kOversample;
                if (column < 0 || column >= bigWidth) continue;
                uint8_t& target = big[static_cast<size_t>(row) * bigWidth + column];
                // The maximum rather than the sum keeps overlapping glyphs from going past 255.
                target = std::max(target, bitmap.buffer[y * bitmap.pitch + x]);
            }
        }
    }

    TextMask mask;
    // Sizes round up, so a part block at the right or bottom edge is still divided by all 16
    // samples and comes out fainter.
    mask.width = (bigWidth + kOversample - 1) / kOversample;
    mask.height = (bigHeight + kOversample - 1) / kOversample;
    // The baseline is truncated: an ascender of 30 oversampled rows gives baseline 7.
    mask.baseline = ascender / kOversample;
    mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            int sum = 0;
            for (int sy = y * kOversample; sy < std::min(bigHeight, (y + 1) * kOversample); ++sy)
                for (int sx = x * kOversample; sx < std::min(bigWidth, (x + 1) * kOversample); ++sx)
                    sum += big[static_cast<size_t>(sy) * bigWidth + sx];
            mask.coverage[static_cast<size_t>(y) * mask.width + x] =
                static_cast<uint8_t>(sum / (kOversample * kOversample));
        }
    return mask;
}

}  // namespace forge::setup
