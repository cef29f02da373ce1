// The closing font: DejaVu Sans Mono Bold in 16 x 32 cells, one bit per pixel, ink centred with
// blank rows above and below so that a line may rise into place over the one below it.
//
// A pixel of the 320 x 400 screen is 1.67 times as wide as it is tall, so the outline is scaled
// more in height than in width, and its strokes are set so that a stem two or three pixels wide
// weighs as much on the screen as a bar two or three rows high: no stroke is one pixel thin, and
// the letters keep their counters open.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "forge/parts/closing/closing_assets.h"

namespace forge {

namespace {

constexpr const char* kFontFile = "DejaVuSansMono-Bold.ttf";
constexpr int kPixelsPerEmWide = 21;  // a 13-pixel advance: letters about 11 pixels wide
constexpr int kPixelsPerEmHigh = 23;  // the highest ascender to the lowest descender in 24 rows
// Outline offsets in pixels (FreeType's 26.6 units): the stems a little thinner, the bars a
// little heavier than the face's own, which reads evenly on the wide pixels.
constexpr FT_Pos kStemStrength = -32;  // -0.5 pixel
constexpr FT_Pos kBarStrength = 13;    // +0.2 row
constexpr int kGlyphBytes = 64;
constexpr uint8_t kInkThreshold = 128;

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

// One glyph's ink, thresholded: rows top to bottom, `top` rows above the baseline.
struct Ink {
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> coverage;
    std::vector<bool> bits;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < rows && bits[y * width + x]; }
    uint8_t coverageAt(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < rows ? coverage[y * width + x] : 0;
    }
};

class Face {
public:
    Face() {
        const std::string path = std::string(RETRACE_FONT_DIR) + "/" + kFontFile;
        if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("cannot start FreeType");
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            FT_Done_FreeType(library_);
            throw std::runtime_error("cannot load font " + path);
        }
        FT_Set_Pixel_Sizes(face_, kPixelsPerEmWide, kPixelsPerEmHigh);
    }
    ~Face() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    Ink render(char32_t character) const {
        Ink ink;
        if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, character), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
            return ink;
        const FT_GlyphSlot slot = face_->glyph;
        FT_Outline_EmboldenXY(&slot->outline, kStemStrength, kBarStrength);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return ink;
        ink.width = static_cast<int>(slot->bitmap.width);
        ink.rows = static_cast<int>(slot->bitmap.rows);
        ink.left = slot->bitmap_left;
        ink.top = slot->bitmap_top;
        ink.advance = static_cast<int>(slot->advance.x >> 6);
        for (int y = 0; y < ink.rows; ++y)
            for (int x = 0; x < ink.width; ++x) {
                const uint8_t c = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
                ink.coverage.push_back(c);
                ink.bits.push_back(c >= kInkThreshold);
            }
        return ink;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Widens every run of ink that is one pixel across, or one row down, by its better-covered
// neighbour: the thin joins and tips that thresholding leaves.
void thickenThinRuns(Ink& ink) {
    // The glyph gets one blank column and row on every side, so a run may grow outwards.
    Ink grown = ink;
    grown.width = ink.width + 2;
    grown.rows = ink.rows + 2;
    grown.left = ink.left - 1;
    grown.top = ink.top + 1;
    grown.bits.assign(static_cast<size_t>(grown.width) * grown.rows, false);
    grown.coverage.assign(grown.bits.size(), 0);
    for (int y = 0; y < ink.rows; ++y)
        for (int x = 0; x < ink.width; ++x) {
            grown.bits[(y + 1) * grown.width + x + 1] = ink.at(x, y);
            grown.coverage[(y + 1) * grown.width + x + 1] = ink.coverageAt(x, y);
        }
    // A pixel added across may stand alone downwards, and the other way round: repeat until
    // every run is thick enough (a few passes at most).
    for (bool changed = true; changed;) {
        changed = false;
        const Ink before = grown;
        auto set = [&](int x, int y) {
            changed |= !grown.bits[y * grown.width + x];
            grown.bits[y * grown.width + x] = true;
        };
        for (int y = 0; y < before.rows; ++y)
            for (int x = 0; x < before.width; ++x) {
                if (!before.at(x, y)) continue;
                if (!before.at(x - 1, y) && !before.at(x + 1, y))
                    set(before.coverageAt(x - 1, y) > before.coverageAt(x + 1, y) || x + 1 == before.width ? x - 1 : x + 1, y);
                if (!before.at(x, y - 1) && !before.at(x, y + 1))
                    set(x, before.coverageAt(x, y - 1) > before.coverageAt(x, y + 1) || y + 1 == before.rows ? y - 1 : y + 1);
            }
    }
    ink = grown;
}

}  // namespace

Bytes closingFont() {
    Bytes font(64 * kGlyphBytes, 0);
    const Face face;
    const std::vector<Slot> all = slots();
    std::vector<Ink> inks;
    int ascent = 0, descent = 0;
    for (const Slot& slot : all) {
        Ink ink = face.render(slot.shape);
        thickenThinRuns(ink);
        for (int y = 0; y < ink.rows; ++y)
            for (int x = 0; x < ink.width; ++x)
                if (ink.at(x, y)) {
                    ascent = std::max(ascent, ink.top - y);
                    descent = std::max(descent, y - ink.top + 1);
                }
        inks.push_back(std::move(ink));
    }
    const int baseline = (kClosingGlyphHeight - ascent - descent) / 2 + ascent;
    for (size_t i = 0; i < all.size(); ++i) {
        const Ink& ink = inks[i];
        const int left = (kClosingGlyphWidth - ink.advance) / 2 + ink.left;
        uint8_t* out = font.data() + all[i].glyph * kGlyphBytes;
        for (int row = 0; row < kClosingGlyphHeight; ++row)
            for (int x = 0; x < kClosingGlyphWidth; ++x)
                if (ink.at(x - left, row - (baseline - ink.top)))
                    out[2 * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return font;
}

}  // namespace forge
