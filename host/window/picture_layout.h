#pragma once
// Where the monitor picture goes in the window. A VGA dot is not square: 640 dots across and 400
// scan lines down fill a 4:3 screen, so a dot is 5/6 as wide as a line is tall, whatever the
// raster's size. Scan lines stay crisp: the picture's height is a whole multiple of the raster's
// lines whenever one fits, and only the width (where the dots are not square anyway) is filtered.
#include <cstdint>

#include "host/monitor.h"

namespace host {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PictureRect&) const = default;
};

// Width on screen of a raster `rasterWidth` dots wide shown `height` pixels tall when the raster
// has `rasterHeight` lines; rounded to nearest.
int screenWidthFor(int height, int rasterWidth, int rasterHeight);

// The picture's place, centred, in an output of outputWidth × outputHeight pixels.
PictureRect pictureRect(int outputWidth, int outputHeight, int rasterWidth, int rasterHeight);

// The largest whole scale whose window (scale × raster lines tall) fits in the given area; at least 1.
int largestScaleFitting(int areaWidth, int areaHeight, int rasterWidth, int rasterHeight);

}  // namespace host
