#pragma once
#include "forge/registry.h"

namespace forge {

// "TEXTMODE PLASMA?" in bold capitals, 320 x 31 colour indexes: letters in rows 0 to 29 and
// columns 33 to 288, green shades 1-7 in rows 0-10 and magenta shades 8-15 below.
Bytes captionPicture();
// 256 entries: the caption's 16 colours, then further ramps, entry 255 white.
Bytes captionPalette();

}  // namespace forge
