#pragma once
// The fireworks' tables: eight shaded balls of 320 particles that enter from the right and
// bounce, their shades and palette, and the burst velocities shared by every ball.
#include "forge/registry.h"

namespace forge::fireworks {

constexpr int kBalls = 8;
constexpr int kParticlesPerBall = 320;
// Iteration in which each ball's lead particle reaches column 160 and the ball bursts.
constexpr int kFirstBurstFrame = 60;
constexpr int kBurstSpacing = 57;  // the last burst falls through the final frames

Bytes makeFireworkParticles();
Bytes makeFireworkShadesAndPalette();
Bytes makeBurstVelocities();

}  // namespace forge::fireworks
