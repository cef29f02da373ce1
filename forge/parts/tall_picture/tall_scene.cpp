/*
 * Renders a sunset scene by marching rays over a heightfield above a mirror-flat lake. Terrain
 * samples ridged fractal noise once on a 512 × 512 grid and answers heights by bilinear
 * interpolation. trace steps each ray with growing strides and refines a hit by bisection. It then
 * shades the slope, bounces once off the water plane at height 0, or falls back to the sky.
 * renderTallScene averages two rays across each wide pixel.
 */
#include "forge/parts/tall_picture/tall_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "forge/image/vec3.h"

namespace forge::tall_picture {

namespace {

using image::Rgb;
using image::Vec3;

// A 4:3 screen of 320 × 400 pixels: each pixel is 5/3 as wide as it is high.
constexpr float kPixelAspect = (4.0f / 320.0f) / (3.0f / 400.0f);
constexpr int kGrid = 512;                 // height samples per side
constexpr float kWorldSize = 480.0f;       // world units the grid spans
constexpr float kWaterLevel = 0.0f;
// Rays that reach this distance without a hit show the sky, or the water below it.
constexpr float kFarDistance = 420.0f;
// The sun lies almost straight ahead and low, a little to the left.
const Vec3 kSunDirection = image::normalize({-0.28f, 0.17f, 1.0f});

// Unsigned arithmetic wraps modulo 2^32, so negative cell coordinates hash without overflow.
uint32_t hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Blends the four corner values with smoothstep weights, giving a result in 0–1; at whole-number
// coordinates it returns that corner's value exactly.
float valueNoise(float x, float y) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const float fx = x - xi, fy = y - yi;
    auto corner = [&](int dx, int dy) { return (hash(xi + dx, yi + dy) & 0xFFFF) / 65535.0f; };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// Ridged fractal noise, shaped into a range that rises behind the lake.
class Terrain {
public:
    // Column i maps to x from -240 up to just under 240, row j to z from 0 up to just under 480.
    Terrain() : heights_(static_cast<size_t>(kGrid) * kGrid) {
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const float wx = (i / static_cast<float>(kGrid) - 0.5f) * kWorldSize;
                const float wz = j / static_cast<float>(kGrid) * kWorldSize;
                heights_[static_cast<size_t>(j) * kGrid + i] = shape(wx, wz);
            }
    }

    // Clamping the cell to kGrid - 2 keeps row[kGrid + 1] inside the grid, and clamped fractions
    // extend the edge heights beyond it; e.g. x = 0, z = 240 gives cell (256, 256).
    float height(float x, float z) const {
        const float gx = (x / kWorldSize + 0.5f) * kGrid, gz = z / kWorldSize * kGrid;
        const int i = std::clamp(static_cast<int>(std::floor(gx)), 0, kGrid - 2);
        const int j = std::clamp(static_cast<int>(std::floor(gz)), 0, kGrid - 2);
        const float fx = std::clamp(gx - i, 0.0f, 1.0f), fz = std::clamp(gz - j, 0.0f, 1.0f);
        const float* row = &heights_[static_cast<size_t>(j) * kGrid + i];
        const float top = row[0] + (row[1] - row[0]) * fx;
        const float bottom = row[kGrid] + (row[kGrid + 1] - row[kGrid]) * fx;
        return top + (bottom - top) * fz;
    }

    // Central differences over one grid cell (0.9375 units) give a normal whose y part is always
    // positive.
    Vec3 normal(float x, float z) const {
        const float e = kWorldSize / kGrid;
        return image::normalize({height(x - e, z) - height(x + e, z), 2 * e, height(x, z - e) - height(x, z + e)});
    }

private:
    static float shape(float x, float z) {
        float sum = 0, amplitude = 1, frequency = 1.0f / 60.0f;
        for (int octave = 0; octave < 7; ++octave) {
            // 1 - |2n - 1| peaks where the noise crosses 0.5, and squaring sharpens those ridges;
            // the per-octave offset keeps octaves from lining up.
            const float n = 1.0f - std::fabs(valueNoise(x * frequency + 17.0f * octave, z * frequency) * 2 - 1);
            sum += n * n * amplitude;
            amplitude *= 0.5f;
            frequency *= 2.1f;
        }
        // Low shores near the viewer, the high range from about 120 units out.
        const float rise = std::clamp((z - 60.0f) / 110.0f, 0.0f, 1.0f);
        const float range = 3.0f + 24.0f * rise * rise;
        // With about 1.98 as the largest sum, ground nearer than z = 40 peaks near 3 × 1.98 - 6 ≈
        // -0.06, always under the water.
        return sum * range - 6.0f + 5.0f * std::clamp((z - 40.0f) / 40.0f, 0.0f, 1.0f);
    }

    std::vector<float> heights_;
};

// The sky's gradient alone, also the colour of the haze in front of distant slopes.
Rgb skyGradient(Vec3 d) {
    const float h = std::max(d.y, 0.0f);
    const Rgb horizon{1.0f, 0.45f, 0.25f};
    const Rgb low{0.85f, 0.20f, 0.22f};
    const Rgb high{0.18f, 0.12f, 0.32f};
    // Blends horizon to low over the first 0.12 of height, then low to high by 0.47.
    Rgb colour = h < 0.12f ? image::mix(horizon, low, h / 0.12f) : image::mix(low, high, std::min((h - 0.12f) / 0.35f, 1.0f));
    const float toSun = image::dot(d, kSunDirection);
    return colour + Rgb{1.0f, 0.65f, 0.35f} * (std::pow(std::max(toSun, 0.0f), 24.0f) * 0.7f);
}

Rgb sky(Vec3 d) {
    Rgb colour = skyGradient(d);
    const float toSun = image::dot(d, kSunDirection);
    // A cosine above 0.9994 is within about two degrees of the sun, drawn as a flat disc.
    if (toSun > 0.9994f) colour = {1.0f, 0.95f, 0.8f};
    // A few long streaks of cloud across the sunset.
    const float streak = valueNoise(d.x / std::max(d.y, 0.02f) * 1.5f, d.y * 140.0f);
    // The blend is at most (1 - 0.72) × 2.5 = 0.7, so clouds never fully hide the sky.
    if (d.y > 0.02f && streak > 0.72f) colour = image::mix(colour, Rgb{0.45f, 0.12f, 0.2f}, (streak - 0.72f) * 2.5f);
    return colour;
}

Rgb shadeTerrain(const Terrain& terrain, Vec3 p, float distance, Vec3 d) {
    const Vec3 n = terrain.normal(p.x, p.z);
    const float sun = std::max(image::dot(n, kSunDirection), 0.0f);
    const float snowLine = 17.0f + 5.0f * valueNoise(p.x * 0.2f, p.z * 0.2f);
    // Snow needs both height above a noisy line of 17–22 and a slope gentle enough (n.y > 0.55) to
    // hold it.
    const bool snow = p.y > snowLine && n.y > 0.55f;
    const Rgb rock = mix(Rgb{0.30f, 0.27f, 0.27f}, Rgb{0.18f, 0.22f, 0.14f}, std::clamp((20.0f - p.y) / 20.0f, 0.0f, 1.0f));
    // Strata and scree: a little texture so that the slopes in shade do not go flat.
    const float grain = 0.75f + 0.5f * valueNoise(p.x * 0.9f, p.y * 2.5f + p.z * 0.3f);
    const Rgb base = snow ? Rgb{0.92f, 0.90f, 0.95f} : rock * grain;
    // Light from the glowing sky above, pink like the sunset, plus the low sun itself.
    const Rgb skyLight = Rgb{0.55f, 0.35f, 0.45f} * (0.25f + 0.3f * n.y);
    Rgb colour = base * skyLight + base * Rgb{1.0f, 0.7f, 0.5f} * (1.1f * sun);
    // At 420 units the haze covers 1 - e^-1 ≈ 63 % of the slope; its colour is the sky just above
    // the horizon in the ray's direction.
    const float haze = 1.0f - std::exp(-distance / 420.0f);
    return image::mix(colour, skyGradient(image::normalize({d.x, 0.03f, d.z})), haze);
}

Rgb trace(const Terrain& terrain, Vec3 origin, Vec3 d, bool reflected);

Rgb water(const Terrain& terrain, Vec3 origin, Vec3 d, float t) {
    const Vec3 p = origin + d * t;
    // Gentle ripples bend the reflection a little, more close by.
    const float ripple = (valueNoise(p.x * 0.8f, p.z * 3.0f) - 0.5f) * 0.05f;
    Vec3 bounce = image::reflect(d, image::normalize({ripple * 0.3f, 1.0f, ripple}));
    // Keeps the bounced ray rising, so rippling never sends it back down into the lake.
    bounce.y = std::max(bounce.y, 0.002f);
    // The reflected flag stops further water hits, so each ray bounces at most once.
    const Rgb mirrored = trace(terrain, p + Vec3{0, 0.01f, 0}, bounce, true);
    return mirrored * 0.72f + Rgb{0.02f, 0.03f, 0.06f};
}

Rgb trace(const Terrain& terrain, Vec3 origin, Vec3 d, bool reflected) {
    float t = 0.5f, previous = t;
    // Distance to the water plane; rays that are level or rising get a huge value that never wins.
    const float waterT = d.y < 0 ? (kWaterLevel - origin.y) / d.y : 1e30f;
    while (t < kFarDistance) {
        const Vec3 p = origin + d * t;
        // Crossing the water plane before any terrain ends the march at the lake surface.
        if (!reflected && t > waterT) return water(terrain, origin, d, waterT);
        if (p.y < terrain.height(p.x, p.z)) {
            float lo = previous, hi = t;
            // Eight halvings narrow the hit to 1/256 of the last stride.
            for (int i = 0; i < 8; ++i) {
                const float mid = (lo + hi) / 2;
                const Vec3 q = origin + d * mid;
                (q.y < terrain.height(q.x, q.z) ? hi : lo) = mid;
            }
            // Ground reached below the waterline is hidden by the lake.
            if (!reflected && hi > waterT) return water(terrain, origin, d, waterT);
            return shadeTerrain(terrain, origin + d * hi, hi, d);
        }
        previous = t;
        // Strides grow with distance: 0.15 near the eye, about 1.35 at t = 100.
        t += 0.15f + t * 0.012f;
    }
    // A downward ray that met no terrain still lands on the lake.
    if (!reflected && waterT < 1e29f) return water(terrain, origin, d, waterT);
    return sky(d);
}

}  // namespace

image::RgbImage renderTallScene() {
    const Terrain terrain;
    image::RgbImage picture(kPictureWidth, kPictureRows);
    const Vec3 eye{0.0f, 4.0f, 0.0f};
    const Vec3 forward = image::normalize({0.0f, 0.06f, 1.0f});
    // right is up × forward and up is forward × right, so all three axes are at right angles with
    // up tilted slightly back.
    const Vec3 right = image::normalize(image::cross({0, 1, 0}, forward));
    const Vec3 up = image::cross(forward, right);
    const float halfWidth = 0.75f;
    // Each pixel is 5/3 as wide as it is high, so 230 rows cover 0.75 × 230 / (320 × 5/3) ≈ 0.32
    // above and below the centre.
    const float halfHeight = halfWidth * kPictureRows / (kPictureWidth * kPixelAspect);
    for (int y = 0; y < kPictureRows; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            Rgb sum;
            // The samples sit at a quarter and three quarters of the pixel's width.
            for (int s = 0; s < 2; ++s) {  // two samples across each wide pixel
                const float u = ((x + 0.25f + 0.5f * s) / kPictureWidth * 2 - 1) * halfWidth;
                const float v = (1 - (y + 0.5f) / kPictureRows * 2) * halfHeight;
                sum = sum + trace(terrain, eye, image::normalize(forward + right * u + up * v), false);
            }
            picture.at(x, y) = sum * 0.5f;
        }
    return picture;
}

}  // namespace forge::tall_picture
