#pragma once
#include "forge/registry.h"

namespace forge {

// 64 shading characters of 8 x 8 pixels (8 bytes each, bit 7 leftmost): character k lights k
// pixels, growing as a round dot from the middle of the cell, so 0 is empty and 63 nearly full.
Bytes textWaveFont();
// The ring of 1,024 text cells (character, attribute): a brightness that rises and falls smoothly
// along the ring, shown as a dot of one colour over a background of the next darker one.
Bytes textWaveCells();
// 4,096 cell offsets (16-bit, used modulo 1,024): two smooth waves that bend the columns.
Bytes textWaveOffsets();

}  // namespace forge
