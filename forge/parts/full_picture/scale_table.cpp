/*
 * Fills a 64 x 64 table with v x s / 63 rounded to the nearest integer. Adding 63 before dividing
 * by 126 does the rounding, so v = s = 10 gives 263 / 126 = 2.
 */
#include "forge/parts/full_picture/scale_table.h"

namespace forge {

Bytes scaleTable() {
    constexpr int kLevels = 64;
    constexpr int kTop = kLevels - 1;
    Bytes table(kLevels * kLevels);
    for (int v = 0; v < kLevels; ++v)
        for (int s = 0; s < kLevels; ++s) table[v * kLevels + s] = static_cast<uint8_t>((2 * v * s + kTop) / (2 * kTop));
    return table;
}

}  // namespace forge
