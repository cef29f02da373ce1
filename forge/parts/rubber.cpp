/*
 * Registers the rubber emblem texture and palette generators under built-in names.
 */
#include "forge/parts/rubber/rubber_art.h"
#include "forge/registry.h"

namespace forge {

void registerRubber(Registry& registry) {
    registry.builtins["RubberTexture"] = rubberTexture;
    registry.builtins["RubberPalette"] = rubberPalette;
}

}  // namespace forge
