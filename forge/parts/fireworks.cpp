/*
 * Registers the three fireworks table generators (particles, shades with palette, and burst
 * velocities) as named assets.
 */
#include "forge/parts/fireworks/firework_tables.h"
#include "forge/registry.h"

namespace forge {

void registerFireworks(Registry& registry) {
    registry.assets["FireworkParticles"] = fireworks::makeFireworkParticles;
    registry.assets["FireworkShadesAndPalette"] = fireworks::makeFireworkShadesAndPalette;
    registry.assets["BurstVelocities"] = fireworks::makeBurstVelocities;
}

}  // namespace forge
