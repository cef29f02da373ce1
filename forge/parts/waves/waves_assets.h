#pragma once
// Assets of the grey picture and the woven waves: the 16-grey picture as four bit planes, the
// three cycling palettes, the two colour strips and the two tables of line offsets.
#include "forge/registry.h"

namespace forge {

Bytes greyPicture();
Bytes wavePalette(int number);   // 1 to 3
Bytes waveStrip(int number);     // 1 or 2
Bytes waveRowTable(int number);  // 1 or 2

}  // namespace forge
