/*
 * Registers the grey picture and the woven waves' generators; each numbered name gets a lambda
 * capturing its number: palettes 1 to 3, strips and row tables 1 and 2.
 */
#include "forge/parts/waves/waves_assets.h"
#include "forge/registry.h"

namespace forge {

void registerWaves(Registry& registry) {
    registry.assets["GreyPicture"] = greyPicture;
    for (int n = 1; n <= 3; ++n) registry.assets["WavePalettes" + std::to_string(n)] = [n] { return wavePalette(n); };
    for (int n = 1; n <= 2; ++n) {
        registry.assets["WaveStrips" + std::to_string(n)] = [n] { return waveStrip(n); };
        registry.assets["WaveRowTable" + std::to_string(n)] = [n] { return waveRowTable(n); };
    }
}

}  // namespace forge
