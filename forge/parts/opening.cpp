#include "forge/parts/opening/opening_art.h"
#include "forge/registry.h"

namespace forge {

void registerOpening(Registry& registry) {
    registry.assets["OpeningPicture"] = [] { return opening::makeOpeningArt().picture; };
    registry.assets["OpeningOverlaySheet"] = [] { return opening::makeOverlaySheet(); };
    registry.builtins["OpeningPalette"] = [] { return image::paletteBytes(opening::makeOpeningArt().palette); };
}

}  // namespace forge
