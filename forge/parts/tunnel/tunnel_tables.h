#pragma once
// The tunnel's tables: palette and depth colours, the particles' first state, the seven
// cross-section shapes, the mouth's path, and the sine table built into the program.
#include "forge/registry.h"

namespace forge::tunnel {

constexpr int kParticles = 1750;
constexpr int kShapes = 7;
constexpr int kShapePoints = 500;
constexpr int kPathXLength = 2250;
constexpr int kPathYLength = 1900;
constexpr int kPathRestart = 500;
constexpr int kDepths = 1900;
constexpr int kFirstSpawnDepth = 750;
constexpr int kSineEntries = 360;

Bytes makeTunnelPalette();
Bytes makeDepthColours();
Bytes makeTunnelParticles();
Bytes makeTunnelShapes();
Bytes makeTunnelPathX();
Bytes makeTunnelPathY();
Bytes makeTunnelSine();

}  // namespace forge::tunnel
