#include "forge/parts/fireworks/firework_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace forge::fireworks {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kEighths = 8;                  // positions and speeds are in eighths of a pixel
constexpr int kBallRadiusPixels = 10;
constexpr int kBallRadius = kBallRadiusPixels * kEighths;
constexpr int kBurstColumn = 160 * kEighths;
constexpr int kEntryColumn = 320 * kEighths + kBallRadius + kEighths;
constexpr int kFramesOnScreen = 100;         // from entering on the right to bursting
constexpr int kFirstFloor = 1300;            // lowest point of the first bounce, in eighths
constexpr int kBounceSpeed = 44;
constexpr double kBurstSpeed = 22.0;
constexpr double kBurstLift = 16.0;          // bursts rise a little before they fall

struct Direction {
    double x, y, z;
};

// Evenly spread directions (Fibonacci sphere) for the burst, front-most first.
std::vector<Direction> sphereDirections() {
    std::vector<Direction> directions;
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < kParticlesPerBall; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / kParticlesPerBall;
        const double r = std::sqrt(1.0 - z * z);
        directions.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
    }
    std::stable_sort(directions.begin(), directions.end(), [](const Direction& a, const Direction& b) { return a.z > b.z; });
    return directions;
}

// A ball is a solid disc of one particle per pixel, nearest the centre first, so the lead
// particle is the centre; each is shaded as the point of a sphere in front of it.
std::vector<Direction> ballSurface() {
    std::vector<std::pair<int, int>> pixels;
    for (int y = -kBallRadiusPixels; y <= kBallRadiusPixels; ++y)
        for (int x = -kBallRadiusPixels; x <= kBallRadiusPixels; ++x) pixels.push_back({x, y});
    std::stable_sort(pixels.begin(), pixels.end(),
                     [](const auto& a, const auto& b) { return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second; });
    pixels.resize(kParticlesPerBall);
    const double radius = kBallRadiusPixels + 0.5;
    std::vector<Direction> surface;
    for (const auto& [x, y] : pixels) {
        const double dx = x / radius, dy = y / radius;
        surface.push_back({dx, dy, std::sqrt(std::max(0.0, 1.0 - dx * dx - dy * dy))});
    }
    return surface;
}

// Brightness 0 to 63 of a ball's particle, lit from the upper left and front.
int brightness(const Direction& d) {
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    const double light = std::max(0.0, d.x * lx + d.y * ly + d.z * lz);
    const double highlight = std::pow(light, 12.0);
    return std::clamp(static_cast<int>(std::lround(10 + 40 * light + 13 * highlight)), 1, 63);
}

void put16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

struct BallStart {
    int x, y, vx, vy;
};

// Where a ball starts so that it enters from the right, bursts in its own frame and has its
// first bounce near the bottom of the screen.
BallStart ballStart(int ball) {
    const int burstFrame = kFirstBurstFrame + ball * kBurstSpacing;
    const int travelFrames = std::min(kFramesOnScreen, burstFrame);
    const int vx = -((kEntryColumn - kBurstColumn) / travelFrames);
    const int x = kBurstColumn - vx * burstFrame;
    // The balls reach the floor at different moments of their bounce.
    const int vy = -40 + (ball * 29) % 80;
    // Follow the part's bounce rule to the first bounce and place that lowest point on the floor.
    int y = 0, v = vy, lowest = 0;
    for (int frame = 0; frame < 200; ++frame) {
        v += 1;
        if (v >= kBounceSpeed) {
            lowest = y;
            break;
        }
        y += v;
    }
    return {x, kFirstFloor - lowest, vx, vy};
}

}  // namespace

Bytes makeFireworkParticles() {
    const std::vector<Direction> surface = ballSurface();
    Bytes bytes;
    for (int ball = 0; ball < kBalls; ++ball) {
        const BallStart start = ballStart(ball);
        for (const Direction& d : surface) {
            put16(bytes, start.x + static_cast<int>(std::lround(d.x * (kBallRadiusPixels + 0.5))) * kEighths);
            put16(bytes, start.y + static_cast<int>(std::lround(d.y * (kBallRadiusPixels + 0.5))) * kEighths);
            put16(bytes, start.vx);
            put16(bytes, start.vy);
        }
    }
    return bytes;
}

Bytes makeFireworkShadesAndPalette() {
    const std::vector<Direction> surface = ballSurface();
    Bytes bytes;
    for (int ball = 0; ball < kBalls; ++ball) {
        const int group = ball % 2;  // warm and cold balls take turns
        for (const Direction& d : surface) bytes.push_back(static_cast<uint8_t>((group << 6) | brightness(d)));
    }
    // Two groups of 64 entries from black to full: fire (red, orange, yellow, white) and ice
    // (violet, blue, cyan, white). Stored as all reds, then all greens, then all blues.
    static constexpr std::array<std::array<std::array<double, 3>, 4>, 2> kRamps{{
        {{{0.0, 0.0, 0.0}, {0.75, 0.08, 0.02}, {1.0, 0.6, 0.1}, {1.0, 1.0, 0.85}}},
        {{{0.0, 0.0, 0.0}, {0.35, 0.1, 0.8}, {0.2, 0.7, 1.0}, {0.9, 1.0, 1.0}}},
    }};
    std::array<Bytes, 3> components;
    for (int entry = 0; entry < 128; ++entry) {
        const auto& ramp = kRamps[entry / 64];
        const double position = (entry % 64) / 63.0 * 3.0;
        const int i = std::min(static_cast<int>(position), 2);
        const double f = position - i;
        for (int c = 0; c < 3; ++c)
            components[c].push_back(static_cast<uint8_t>(std::lround((ramp[i][c] + (ramp[i + 1][c] - ramp[i][c]) * f) * 63)));
    }
    for (const Bytes& component : components) bytes.insert(bytes.end(), component.begin(), component.end());
    return bytes;
}

Bytes makeBurstVelocities() {
    const std::vector<Direction> directions = sphereDirections();
    Bytes bytes;
    for (size_t j = 0; j < directions.size(); ++j) {
        // Outer shells a little faster than inner ones, so the sphere has depth as it opens.
        const double speed = kBurstSpeed * (0.85 + 0.15 * ((j * 7) % 5) / 4.0);
        put16(bytes, static_cast<int>(std::lround(directions[j].x * speed)));
        put16(bytes, static_cast<int>(std::lround(directions[j].y * speed - kBurstLift)));
    }
    return bytes;
}

}  // namespace forge::fireworks
