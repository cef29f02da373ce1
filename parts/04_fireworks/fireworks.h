#pragma once
// Firework bursts: eight balls of 320 particles bounce across the screen and burst into spheres
// of particles that fall and fade.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show::fireworks {

constexpr uint16_t kBalls = 8;
constexpr uint16_t kParticlesPerBall = 320;
constexpr uint16_t kParticles = kBalls * kParticlesPerBall;
constexpr uint16_t kRecordBytes = 8;  // x, y, vx, vy
constexpr uint16_t kBurstColumnLimit = 0x500;  // column 160 in eighths of a pixel
constexpr int16_t kBounceSpeed = 44;
constexpr uint8_t kBrightnessBits = 0x3F;
constexpr uint16_t kScreenLimitX = 2560;
constexpr uint16_t kScreenLimitY = 1600;
constexpr uint16_t kEndOfChain = 0xFFFF;
constexpr uint16_t kSecondPageStart = 0x4000;
constexpr uint16_t kPixelListBytes = 0x1400;
// FireworkFrame runs from 0 to kLastFrame, a frame each.
constexpr uint16_t kLastFrame = 530;
constexpr uint16_t kFireworkFrames = kLastFrame + 1;

struct FireworkState {
    uint8_t BallBurst = 0;  // bit b: ball b has burst
    uint8_t FireworkTick = 0;
    uint16_t FireworkFrame = 0;
    uint8_t FireworkPage = 0;
    std::array<uint16_t, 4> ChainHeads{};
};

// The part's data in conventional memory.
struct FireworkData {
    uint8_t* particles;        // FireworkParticles, 2,560 records
    uint8_t* shades;           // FireworkShades, one byte per particle
    const uint8_t* palette;    // FireworkPalette: 128 reds, 128 greens, 128 blues
    const uint8_t* velocities; // BurstVelocities, 320 pairs
    uint8_t* chainLinks;       // ChainLinks, one word per particle
    uint8_t* pixelAddresses;   // PixelAddresses: page 0's list, then page 1's
};

void updateBalls(FireworkState& state, FireworkData& data);
void moveParticles(FireworkData& data);
void eraseFireworkPage(MusicContext& show, const FireworkState& state, const FireworkData& data);
void buildPlaneChains(FireworkState& state, FireworkData& data);
void drawPlaneChains(MusicContext& show, const FireworkState& state, const FireworkData& data);

}  // namespace show::fireworks
