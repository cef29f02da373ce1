#pragma once
// The wave scroller's assets: its picture, its filled edge-list font, the column profiles and
// wave that bend the text, and the four-bank trail palette.
#include "forge/registry.h"

namespace forge {

constexpr int kScrollerGlyphs = 40;
constexpr int kScrollerGlyphColumns = 32;
constexpr int kScrollerEdgesPerColumn = 8;
constexpr int kScrollerFontRows = 31;  // rows 0 to 30
constexpr uint8_t kScrollerNoEdge = 0x1F;

// The characters that have glyphs, in glyph order from glyph 0.
constexpr char kScrollerGlyphCharacters[] = "abcdefghijklmnopqrstuvwxyz.,/-?!'=";

Bytes scrollerFont();
Bytes columnProfiles();
Bytes scrollerWave();
Bytes scrollerPalette();
Bytes scrollerPicture();

}  // namespace forge
