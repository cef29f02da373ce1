/*
 * Registers the trail's wave table and shape lists as named assets.
 */
#include "forge/parts/trail/trail_design.h"
#include "forge/registry.h"

namespace forge {

void registerTrail(Registry& registry) {
    registry.assets["TrailWaveTable"] = trailWaveTable;
    registry.assets["TrailShapes"] = trailShapes;
}

}  // namespace forge
