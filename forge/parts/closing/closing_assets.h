#pragma once
// The closing text's assets: a one-bit line drawing, a 16 x 32 font, the curve the text lines
// rise along, and the dots that drift behind.
#include "forge/registry.h"

namespace forge {

constexpr int kClosingGlyphWidth = 16;
constexpr int kClosingGlyphHeight = 32;
constexpr int16_t kLineCurveRest = 405;  // centres the eight lines on the screen
constexpr int16_t kLineCurveWaiting = -1024;  // above every base: such a line is not drawn
// Screen rows the resting text covers: eight 32-row cells, 40 rows apart, from base 48 to 328
// (a line at row y of the page half shows on screen row y - 409).
constexpr int kClosingTextTop = kLineCurveRest + 48 - 409;
constexpr int kClosingTextBottom = kLineCurveRest + 328 - 409 + kClosingGlyphHeight;  // first row below

Bytes closingPicture();
Bytes closingFont();
Bytes lineCurve();
Bytes starList();

}  // namespace forge
