/*
 * Registers the tunnel's generators from its tables: six file assets under their layout names, and
 * the sine table as an array built into the program.
 */
#include "forge/parts/tunnel/tunnel_tables.h"
#include "forge/registry.h"

namespace forge {

void registerTunnel(Registry& registry) {
    registry.assets["TunnelPalette"] = tunnel::makeTunnelPalette;
    registry.assets["DepthColours"] = tunnel::makeDepthColours;
    registry.assets["TunnelParticles"] = tunnel::makeTunnelParticles;
    registry.assets["TunnelShapes"] = tunnel::makeTunnelShapes;
    registry.assets["TunnelPathX"] = tunnel::makeTunnelPathX;
    registry.assets["TunnelPathY"] = tunnel::makeTunnelPathY;
    registry.builtins["TunnelSine"] = tunnel::makeTunnelSine;
}

}  // namespace forge
