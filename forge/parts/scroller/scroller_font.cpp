// A bold lower-case font as edge lists: for each column the font rows where the filled shape
// switches on or off, which the scroller turns back into spans with an XOR fill.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "forge/parts/scroller/glyph_raster.h"
#include "forge/parts/scroller/scroller_assets.h"

namespace forge {

namespace {

constexpr const char* kFontFile = "DejaVuSans-Bold.ttf";
constexpr int kMaxInkColumns = kScrollerGlyphColumns - 1;  // one empty column ends each glyph
constexpr uint8_t kInkThreshold = 128;

struct Run {
    int first, last;  // rows, both included
};

// The runs of ink of one column, merged across the smallest gaps until they fit the eight edges.
std::vector<Run> columnRuns(const GlyphBitmap& glyph, int column, int baseline) {
    std::vector<Run> runs;
    for (int row = 0; row < kScrollerFontRows - 1; ++row) {
        const bool ink = glyph.at(column, row - (baseline - glyph.top)) >= kInkThreshold;
        if (!ink) continue;
        if (!runs.empty() && runs.back().last == row - 1) runs.back().last = row;
        else runs.push_back({row, row});
    }
    while (runs.size() > kScrollerEdgesPerColumn / 2) {
        size_t narrowest = 0;
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            if (runs[i + 1].first - runs[i].last < runs[narrowest + 1].first - runs[narrowest].last) narrowest = i;
        runs[narrowest].last = runs[narrowest + 1].last;
        runs.erase(runs.begin() + static_cast<long>(narrowest) + 1);
    }
    return runs;
}

// The largest size whose tallest and widest glyphs fit rows 0-29 and 31 columns.
int fittingSize(int& baseline) {
    for (int size = 40; size > 8; --size) {
        GlyphFace face(kFontFile, size);
        int ascent = 0, descent = 0, width = 0;
        for (const char c : std::string(kScrollerGlyphCharacters)) {
            const GlyphBitmap g = face.render(static_cast<char32_t>(c));
            ascent = std::max(ascent, g.top);
            descent = std::max(descent, g.rows - g.top);
            width = std::max(width, g.width);
        }
        if (ascent + descent <= kScrollerFontRows - 1 && width <= kMaxInkColumns) {
            baseline = ascent;
            return size;
        }
    }
    throw std::runtime_error("no size of the scroller font fits its cell");
}

}  // namespace

Bytes scrollerFont() {
    Bytes font(kScrollerGlyphs * kScrollerGlyphColumns * kScrollerEdgesPerColumn, kScrollerNoEdge);
    int baseline = 0;
    const GlyphFace face(kFontFile, fittingSize(baseline));
    const std::string characters = kScrollerGlyphCharacters;
    for (size_t g = 0; g < characters.size(); ++g) {
        const GlyphBitmap glyph = face.render(static_cast<char32_t>(characters[g]));
        // Crop to the columns with ink; a gap inside a glyph would end it early, so bridge it
        // with the nearest column's runs.
        std::vector<std::vector<Run>> columns;
        for (int x = 0; x < glyph.width; ++x) columns.push_back(columnRuns(glyph, x, baseline));
        while (!columns.empty() && columns.front().empty()) columns.erase(columns.begin());
        while (!columns.empty() && columns.back().empty()) columns.pop_back();
        for (size_t x = 1; x < columns.size(); ++x)
            if (columns[x].empty()) columns[x] = columns[x - 1];
        for (size_t x = 0; x < columns.size(); ++x) {
            uint8_t* out = font.data() + (g * kScrollerGlyphColumns + x) * kScrollerEdgesPerColumn;
            int e = 0;
            for (const Run& run : columns[x]) {
                out[e++] = static_cast<uint8_t>(run.first);
                out[e++] = static_cast<uint8_t>(run.last + 1);
            }
        }
    }
    return font;
}

}  // namespace forge
