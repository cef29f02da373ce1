#include "forge/parts/tunnel/tunnel_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace forge::tunnel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGoldenFraction = 0.6180339887498949;
// Cross-section size in particle units: two units are one pixel at depth 0, so the tunnel's
// wall passes well outside the screen as a particle reaches the viewer.
constexpr double kShapeRadius = 600.0;

void put16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// A small deterministic generator (xorshift), so the forge gives the same bytes every run.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    double unit() { return (next() & 0xFFFFFF) / 16777216.0; }

private:
    uint32_t state_;
};

struct Point {
    double x, y;
};

// A point a fraction t of the way round a closed polygon, by length.
Point alongPolygon(const std::vector<Point>& corners, double t) {
    std::vector<double> lengths;
    double total = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % corners.size()];
        lengths.push_back(std::hypot(b.x - a.x, b.y - a.y));
        total += lengths.back();
    }
    double distance = t * total;
    for (size_t i = 0; i < corners.size(); ++i) {
        if (distance <= lengths[i] || i + 1 == corners.size()) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            const double f = std::clamp(distance / lengths[i], 0.0, 1.0);
            return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
        }
        distance -= lengths[i];
    }
    return corners.front();
}

std::vector<Point> regularPolygon(int corners, double radius, double turn) {
    std::vector<Point> points;
    for (int i = 0; i < corners; ++i) {
        const double a = turn + 2 * kPi * i / corners;
        points.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return points;
}

std::vector<Point> star(int tips, double outer, double inner) {
    std::vector<Point> points;
    for (int i = 0; i < tips * 2; ++i) {
        const double a = -kPi / 2 + kPi * i / tips;
        const double r = (i % 2 == 0) ? outer : inner;
        points.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return points;
}

// The outline of shape k at a fraction t of the way round.
Point outline(int shape, double t) {
    const double a = 2 * kPi * t;
    switch (shape) {
        case 0: return {kShapeRadius * std::cos(a), kShapeRadius * std::sin(a)};
        case 1: return alongPolygon(regularPolygon(4, kShapeRadius * 1.1, kPi / 4), t);
        case 2: return alongPolygon(regularPolygon(3, kShapeRadius * 1.2, -kPi / 2), t);
        case 3: return alongPolygon(star(5, kShapeRadius * 1.15, kShapeRadius * 0.5), t);
        case 4: {
            const double r = kShapeRadius * (0.8 + 0.25 * std::cos(6 * a));
            return {r * std::cos(a), r * std::sin(a)};
        }
        case 5: {
            // A heart, point down (screen y grows downwards).
            const double hx = 16 * std::pow(std::sin(a), 3);
            const double hy = 13 * std::cos(a) - 5 * std::cos(2 * a) - 2 * std::cos(3 * a) - std::cos(4 * a);
            return {hx * kShapeRadius / 16, -hy * kShapeRadius / 16};
        }
        default: return alongPolygon(regularPolygon(6, kShapeRadius, 0), t);
    }
}

// Consecutive points lie far apart round the outline (golden-ratio steps): the few particles
// born in one frame spread over the whole mouth instead of bunching on one side.
Point shapePoint(int shape, int index) {
    const double t = std::fmod(index * kGoldenFraction, 1.0);
    return outline(shape, t);
}

// Eases from 0 to 1 over the path's first, once-only stretch.
double leadIn(int index) {
    const double f = std::clamp(index / static_cast<double>(kPathRestart), 0.0, 1.0);
    return f * f * (3 - 2 * f);
}

// The wandering part repeats from index 500 to the table's end, so the wrap is seamless.
double pathX(int index) {
    const double u = (index - kPathRestart) / static_cast<double>(kPathXLength - kPathRestart);
    return 160 + 88 * leadIn(index) * (0.7 * std::sin(2 * kPi * 2 * u) + 0.3 * std::sin(2 * kPi * 3 * u + 1.0));
}
double pathY(int index) {
    const double v = (index - kPathRestart) / static_cast<double>(kPathYLength - kPathRestart);
    return 100 + 58 * leadIn(index) * (0.65 * std::sin(2 * kPi * 2 * v + 0.5) + 0.35 * std::sin(2 * kPi * 5 * v));
}

Bytes pathBytes(int length, const std::function<double(int)>& value) {
    Bytes bytes;
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(std::clamp(std::lround(value(i)), 0L, 255L)));
    return bytes;
}

// Colour of palette entry i (1 far and dim ... 255 near and bright): violet far away, then blue,
// cyan and white close to the viewer.
std::array<double, 3> depthColour(double nearness) {
    static constexpr std::array<std::array<double, 3>, 5> kStops{{
        {0.10, 0.02, 0.20}, {0.35, 0.10, 0.75}, {0.15, 0.45, 1.00}, {0.35, 0.95, 1.00}, {1.00, 1.00, 1.00}}};
    const double position = std::clamp(nearness, 0.0, 1.0) * (kStops.size() - 1);
    const size_t i = std::min<size_t>(static_cast<size_t>(position), kStops.size() - 2);
    const double f = position - i;
    std::array<double, 3> colour{};
    for (int c = 0; c < 3; ++c) colour[c] = kStops[i][c] + (kStops[i + 1][c] - kStops[i][c]) * f;
    return colour;
}

}  // namespace

Bytes makeTunnelPalette() {
    Bytes palette(768, 0);
    for (int i = 1; i < 256; ++i) {
        const auto colour = depthColour((i - 1) / 254.0);
        for (int c = 0; c < 3; ++c) palette[i * 3 + c] = static_cast<uint8_t>(std::lround(colour[c] * 63));
    }
    return palette;
}

Bytes makeDepthColours() {
    Bytes colours;
    for (int z = 0; z < kDepths; ++z) {
        // Brightness falls off quickly at first, so the mouth stays a faint glow.
        const double nearness = std::pow(1.0 - z / static_cast<double>(kDepths), 2.2);
        colours.push_back(static_cast<uint8_t>(1 + std::lround(254 * nearness)));
    }
    return colours;
}

Bytes makeTunnelParticles() {
    Random random(0x7A11E1u);
    Bytes bytes;
    for (int i = 0; i < kParticles; ++i) {
        const Point p = shapePoint(0, i);
        put16(bytes, static_cast<int>(std::lround(p.x)));
        put16(bytes, static_cast<int>(std::lround(p.y)));
        // Spread over the whole depth, so the first particles already form a tube.
        put16(bytes, static_cast<int>(random.next() % kFirstSpawnDepth));
        put16(bytes, static_cast<int>(std::lround(pathX(0))));
        put16(bytes, static_cast<int>(std::lround(pathY(0))));
    }
    return bytes;
}

Bytes makeTunnelShapes() {
    Random random(0x5AA9E5u);
    Bytes bytes;
    for (int shape = 0; shape < kShapes; ++shape)
        for (int i = 0; i < kShapePoints; ++i) {
            // A slightly rough wall reads as a surface rather than thin wire.
            const double roughness = 0.94 + 0.06 * random.unit();
            const Point p = shapePoint(shape, i);
            put16(bytes, static_cast<int>(std::lround(p.x * roughness)));
            put16(bytes, static_cast<int>(std::lround(p.y * roughness)));
        }
    return bytes;
}

Bytes makeTunnelPathX() { return pathBytes(kPathXLength, pathX); }
Bytes makeTunnelPathY() { return pathBytes(kPathYLength, pathY); }

Bytes makeTunnelSine() {
    Bytes bytes;
    for (int i = 0; i < kSineEntries; ++i) {
        const auto value = static_cast<int32_t>(std::trunc(256.0 * std::sin(2 * kPi * i / 359.0)));
        const auto bits = static_cast<uint32_t>(value);
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    return bytes;
}

}  // namespace forge::tunnel
