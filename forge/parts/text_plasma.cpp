/*
 * Registers the text-plasma assets under their names.
 */
#include "forge/parts/text_plasma/plasma_design.h"
#include "forge/registry.h"

namespace forge {

void registerTextPlasma(Registry& registry) {
    // Joins font and cells in one asset: 512 font bytes, then 2,048 cell bytes.
    registry.assets["TextWaveFontAndCells"] = [] {
        Bytes bytes = textWaveFont();
        const Bytes cells = textWaveCells();
        bytes.insert(bytes.end(), cells.begin(), cells.end());
        return bytes;
    };
    registry.assets["TextWaveOffsets"] = textWaveOffsets;
}

}  // namespace forge
