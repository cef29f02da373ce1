/*
 * Ray-traces five reflective spheres over an endless chequered plane at y = 0 under a banded
 * sunset sky. renderOpeningScene casts 2 x 2 rays per pixel into trace. trace recurses up to three
 * bounces, mixing reflections by each sphere's mirror share. The floor reflects at 25% and fades
 * with distance into the horizon's sky colour. Shadows come from one ray towards the sun at
 * infinity.
 */
#include "forge/parts/opening/opening_scene.h"

#include <array>
#include <cmath>
#include <optional>

#include "forge/image/vec3.h"

namespace forge::opening {

namespace {

using image::Rgb;
using image::Vec3;

struct Sphere {
    Vec3 centre;
    float radius;
    Rgb colour;
    float mirror;  // share of the reflection in the surface colour
};

constexpr std::array<Sphere, 5> kSpheres{{
    {{0.0f, 1.35f, 3.0f}, 1.35f, {0.9f, 0.9f, 0.95f}, 0.85f},
    {{-2.9f, 0.8f, 2.2f}, 0.8f, {1.0f, 0.75f, 0.35f}, 0.6f},
    {{2.7f, 0.9f, 1.6f}, 0.9f, {0.35f, 0.75f, 1.0f}, 0.55f},
    {{-1.3f, 0.35f, 0.4f}, 0.35f, {0.95f, 0.3f, 0.4f}, 0.4f},
    {{1.35f, 0.3f, 0.0f}, 0.3f, {0.9f, 0.9f, 0.9f}, 0.8f},
}};

// y is about 0.12 after normalising, so the sun sits low and ahead of the camera, behind the
// spheres.
const Vec3 kSunDirection = image::normalize({0.25f, 0.12f, 1.0f});
constexpr int kMaxBounces = 3;
constexpr int kSamplesPerAxis = 2;

Rgb sky(Vec3 direction) {
    const float height = std::max(direction.y, 0.0f);
    const Rgb horizon{1.0f, 0.52f, 0.22f};
    const Rgb middle{0.75f, 0.22f, 0.42f};
    const Rgb zenith{0.12f, 0.05f, 0.32f};
    // Below a height of 0.18 the sky blends horizon to middle. Above that it reaches zenith by
    // 0.68, e.g. height 0.09 is halfway from horizon to middle.
    Rgb colour = height < 0.18f ? image::mix(horizon, middle, height / 0.18f)
                                : image::mix(middle, zenith, std::min((height - 0.18f) / 0.5f, 1.0f));
    const float toSun = image::dot(direction, kSunDirection);
    const float glow = std::pow(std::max(toSun, 0.0f), 60.0f) * 0.6f;
    colour = colour + Rgb{1.0f, 0.7f, 0.35f} * glow;
    if (toSun > 0.997f) {
        // The lower half of the disc cut by bands, the way the sunsets of the time were drawn.
        const float below = kSunDirection.y - direction.y;
        // The bands are stripes 4/300 apart in height. The sky shows through when the stripe phase
        // is under 1 + 60 × below. Example: below = 0.02 gives a phase of 2, under 2.2, so sky;
        // below = 0.01 gives 3, over 1.6, so disc.
        const bool band = below > 0.0f && std::fmod(below * 300.0f, 4.0f) < 1.0f + below * 60.0f;
        return band ? colour : Rgb{1.0f, 0.93f, 0.6f};
    }
    return colour;
}

// This assumes a unit direction, so the quadratic's a is 1. Only the nearer root is tried, so
// origins inside a sphere find no hit. The 1e-3 floor skips the start point.
std::optional<float> hitSphere(const Sphere& s, Vec3 origin, Vec3 direction) {
    const Vec3 oc = origin - s.centre;
    const float b = image::dot(oc, direction);
    const float c = image::dot(oc, oc) - s.radius * s.radius;
    const float disc = b * b - c;
    if (disc < 0) return std::nullopt;
    const float t = -b - std::sqrt(disc);
    if (t > 1e-3f) return t;
    return std::nullopt;
}

// Only spheres cast shadows; the floor never blocks the sun.
bool inShadow(Vec3 point) {
    for (const Sphere& s : kSpheres)
        if (hitSphere(s, point, kSunDirection)) return true;
    return false;
}

// Returns the nearest sphere, or else the floor if the ray descends, or else the sky.
Rgb trace(Vec3 origin, Vec3 direction, int depth) {
    float nearest = 1e30f;
    const Sphere* hit = nullptr;
    for (const Sphere& s : kSpheres)
        if (auto t = hitSphere(s, origin, direction); t && *t < nearest) nearest = *t, hit = &s;

    if (hit) {
        const Vec3 point = origin + direction * nearest;
        const Vec3 normal = image::normalize(point - hit->centre);
        const float sun = inShadow(point) ? 0.0f : std::max(image::dot(normal, kSunDirection), 0.0f);
        const float skyLight = 0.35f + 0.25f * normal.y;
        Rgb surface = hit->colour * (skyLight + 0.8f * sun);
        if (depth < kMaxBounces) {
            const Vec3 bounce = image::reflect(direction, normal);
            const Rgb reflected = trace(point, bounce, depth + 1);
            // The reflection is tinted by the sphere's colour and then weighted by its mirror
            // share, e.g. 85% for the large sphere.
            surface = image::mix(surface, reflected * hit->colour, hit->mirror);
        }
        const float highlight = std::pow(std::max(image::dot(image::reflect(direction, normal), kSunDirection), 0.0f), 80.0f);
        return surface + Rgb{1.0f, 0.9f, 0.7f} * highlight;
    }

    // Near-level rays go to the sky instead, which avoids a huge t from dividing by a tiny y.
    if (direction.y < -1e-4f) {
        const float t = -origin.y / direction.y;
        const Vec3 point = origin + direction * t;
        // std::floor keeps squares one unit wide across zero, and & 1 gives the parity for
        // negative sums too.
        const bool light = (static_cast<int>(std::floor(point.x)) + static_cast<int>(std::floor(point.z))) & 1;
        Rgb floor = light ? Rgb{0.78f, 0.62f, 0.58f} : Rgb{0.16f, 0.06f, 0.22f};
        floor = floor * (inShadow(point) ? 0.45f : 1.0f);
        if (depth < kMaxBounces) floor = image::mix(floor, trace(point, image::reflect(direction, {0, 1, 0}), depth + 1), 0.25f);
        // Far squares melt into the haze of the horizon.
        const float haze = 1.0f - std::exp(-t * 0.035f);
        // Flattening the direction to y = 0 fades far squares to the horizon colour. Example: t =
        // 20 gives haze ≈ 0.50.
        return image::mix(floor, sky({direction.x, 0.0f, direction.z}), haze);
    }
    return sky(direction);
}

}  // namespace

image::RgbImage renderOpeningScene() {
    image::RgbImage picture(kSceneWidth, kSceneHeight);
    const Vec3 eye{0.0f, 1.5f, -6.5f};
    const Vec3 forward = image::normalize(Vec3{0.0f, 1.15f, 3.0f} - eye);
    const Vec3 right = image::normalize(image::cross({0, 1, 0}, forward));
    const Vec3 up = image::cross(forward, right);
    const float halfWidth = 0.62f;                 // of the view plane at distance 1
    // Dividing the eye-to-target vector by its length gives forward; the view spans ±0.62 across
    // and ±0.465 up at distance 1.
    const float halfHeight = halfWidth * 3.0f / 4.0f;  // the screen is 4:3 whatever its pixel count
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x) {
            Rgb sum;
            for (int sy = 0; sy < kSamplesPerAxis; ++sy)
                for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
                    // The sample offsets inside each pixel are 0.25 and 0.75 on each axis.
                    const float u = ((x + (sx + 0.5f) / kSamplesPerAxis) / kSceneWidth * 2 - 1) * halfWidth;
                    const float v = (1 - (y + (sy + 0.5f) / kSamplesPerAxis) / kSceneHeight * 2) * halfHeight;
                    sum = sum + trace(eye, image::normalize(forward + right * u + up * v), 0);
                }
            // Averages the four samples. No clamping happens here.
            picture.at(x, y) = sum * (1.0f / (kSamplesPerAxis * kSamplesPerAxis));
        }
    return picture;
}

}  // namespace forge::opening
