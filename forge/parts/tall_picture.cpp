#include "forge/parts/tall_picture/tall_art.h"
#include "forge/registry.h"

namespace forge {

void registerTallPicture(Registry& registry) {
    registry.assets["Picture400"] = [] { return tall_picture::makeTallArt().picture; };
    registry.builtins["Picture400Palette"] = [] { return image::paletteBytes(tall_picture::makeTallArt().palette); };
}

}  // namespace forge
