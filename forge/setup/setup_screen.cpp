/*
 * Registers the set-up picture and palette as named assets; each lambda builds the whole art
 * again.
 */
#include "forge/registry.h"
#include "forge/setup/setup_art.h"

namespace forge {

void registerSetupScreen(Registry& registry) {
    registry.assets["SetupPicture"] = [] { return setup::makeSetupArt().picture; };
    registry.assets["SetupPalette"] = [] { return setup::makeSetupArt().palette; };
}

}  // namespace forge
