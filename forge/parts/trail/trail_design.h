#pragma once
#include "forge/registry.h"

namespace forge {

// Geometry of the trail's drawing page: 440 x 297 pixels, 110 bytes per line in each plane.
constexpr int kTrailPageWidth = 440;
constexpr int kTrailPageLines = 297;
constexpr int kTrailShapeCount = 150;
constexpr int kTrailFrames = 890;
constexpr size_t kTrailShapesBytes = 0xB968;
constexpr int kTrailMaxListPoints = 255;

// 2,048 signed bytes: one period of a smooth wave of three harmonics, small enough that no
// place strays more than a signed 16-bit pixel displacement (about 74 lines) from home.
Bytes trailWaveTable();
// The 150 shapes as 600 point lists (count, then offsets line x 110 + x div 4, grouped by
// x mod 4), padded with zeros to the asset's length. Shapes grow from a small triangle far
// out to a large many-lobed flower at the anchor, turning as they go; each is kept small
// enough that, wherever the trail carries it during the part, it and its mirror image stay
// inside the page.
Bytes trailShapes();

}  // namespace forge
