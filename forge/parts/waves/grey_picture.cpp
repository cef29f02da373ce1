// The grey picture: a ray-traced still of a mirror sphere and two stone balls on a chequered
// floor under a low light, in 16 greys at 640 x 400, stored as four bit planes.
#include <algorithm>
#include <cmath>
#include <optional>

#include "forge/image/colour_image.h"
#include "forge/image/palette_fit.h"
#include "forge/image/vec3.h"
#include "forge/parts/waves/waves_assets.h"

namespace forge {

namespace {

using image::Vec3;

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr int kGreys = 16;
constexpr int kPlaneBytes = kWidth * kHeight / 8;
constexpr float kDither = 1.0f;
// A ray reflects at most three times, since shade recurses only while depth is below this.
constexpr int kBounces = 3;

struct Sphere {
    Vec3 centre;
    float radius;
    float albedo;
    float mirror;  // share of reflected light
};

// Every sphere rests on the floor plane y = 0: each centre's y equals its radius.
const Sphere kSpheres[] = {
    {{0.0f, 1.1f, 4.0f}, 1.1f, 0.10f, 0.85f},
    {{-2.3f, 0.65f, 3.0f}, 0.65f, 0.80f, 0.08f},
    {{2.0f, 0.8f, 5.6f}, 0.8f, 0.55f, 0.25f},
    {{1.35f, 0.3f, 2.4f}, 0.3f, 0.95f, 0.0f},
};
const Vec3 kEye{0.0f, 1.5f, -2.5f};
const Vec3 kLight{-5.0f, 7.0f, -1.0f};

struct Hit {
    float distance;
    Vec3 point, normal;
    float albedo, mirror;
};

// Nearest hit among the spheres and the floor y = 0, or nothing. With b = oc·d the sphere test
// assumes direction has unit length, and only the nearer root -b - sqrt(disc) is tried.
std::optional<Hit> trace(Vec3 origin, Vec3 direction) {
    std::optional<Hit> best;
    for (const Sphere& s : kSpheres) {
        const Vec3 oc = origin - s.centre;
        const float b = image::dot(oc, direction);
        const float c = image::dot(oc, oc) - s.radius * s.radius;
        const float disc = b * b - c;
        if (disc < 0) continue;
        const float t = -b - std::sqrt(disc);
        // Hits closer than 1e-3 are dropped, so a shadow or reflection ray does not meet the
        // surface it starts from.
        if (t < 1e-3f || (best && t >= best->distance)) continue;
        const Vec3 p = origin + direction * t;
        best = Hit{t, p, (p - s.centre) * (1.0f / s.radius), s.albedo, s.mirror};
    }
    // Only downward rays reach the floor, at t = -origin.y / direction.y, kept if nearer than any
    // sphere.
    if (direction.y < -1e-4f) {
        const float t = -origin.y / direction.y;
        if (t > 1e-3f && (!best || t < best->distance)) {
            const Vec3 p = origin + direction * t;
            // Unit chequers by the parity of floor(x) + floor(z): at x 1.5, z 0.2 the sum is 1, a
            // dark square.
            const bool dark = (static_cast<int>(std::floor(p.x)) + static_cast<int>(std::floor(p.z))) & 1;
            best = Hit{t, p, {0, 1, 0}, dark ? 0.22f : 0.78f, dark ? 0.05f : 0.18f};
        }
    }
    return best;
}

// Runs from 0.35 straight up to 0.9 at or below the horizon; the cube keeps the brightening low.
float skyAt(Vec3 direction) { return 0.35f + 0.55f * std::pow(1.0f - std::max(direction.y, 0.0f), 3.0f); }

float shade(Vec3 origin, Vec3 direction, int depth) {
    const auto hit = trace(origin, direction);
    if (!hit) return skyAt(direction);
    const Vec3 toLight = image::normalize(kLight - hit->point);
    float diffuse = std::max(0.0f, image::dot(hit->normal, toLight));
    // Any hit on the ray toward the light counts as shadow and leaves 15 percent of the diffuse
    // light.
    if (diffuse > 0 && trace(hit->point, toLight)) diffuse *= 0.15f;
    float light = hit->albedo * (0.18f + 0.82f * diffuse);
    const Vec3 halfway = image::normalize(toLight - direction);
    light += 0.6f * std::pow(std::max(0.0f, image::dot(hit->normal, halfway)), 60.0f) * (diffuse > 0.2f ? 1.0f : 0.0f);
    // With mirror 0.85 the local shading keeps 15 percent and the reflected ray supplies the rest.
    if (depth < kBounces && hit->mirror > 0)
        light = light * (1 - hit->mirror) + hit->mirror * shade(hit->point, image::reflect(direction, hit->normal), depth + 1);
    // Haze towards the horizon.
    const float haze = 1.0f - std::exp(-hit->distance * 0.035f);
    // Haze 1 - exp(-0.035 d) is about 0.30 at distance 10.
    return light * (1 - haze) + skyAt(direction) * haze;
}

}  // namespace

Bytes greyPicture() {
    image::RgbImage picture(kWidth, kHeight);
    // The screen is 4:3, so a pixel is 1.2 times as tall as it is wide.
    const Vec3 forward = image::normalize(Vec3{0.0f, -0.22f, 1.0f});
    const Vec3 right = image::normalize(image::cross({0, 1, 0}, forward));
    const Vec3 up = image::cross(forward, right);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // u spans ±0.733 and v ±0.55, a step of 0.00229 across and 0.00275 down per pixel, the
            // 1.2 ratio.
            const float u = ((x + 0.5f) / kWidth - 0.5f) * 1.3333f * 1.1f;
            const float v = (0.5f - (y + 0.5f) / kHeight) * 1.1f;
            const Vec3 direction = image::normalize(forward + right * u + up * v);
            const float grey = std::clamp(shade(kEye, direction, 0), 0.0f, 1.0f);
            picture.at(x, y) = {grey, grey, grey};
        }

    image::Palette palette{};
    std::vector<uint8_t> usable;
    for (int i = 0; i < kGreys; ++i) {
        const auto level = static_cast<uint8_t>(4 * i);
        palette[i] = {level, level, level};
        usable.push_back(static_cast<uint8_t>(i));
    }
    const std::vector<uint8_t> pixels = image::quantise(picture, palette, usable, kDither);

    // Planes follow one another; pixel i sets bit 7 - i mod 8 of byte i / 8, so pixel 9 with index
    // 5 sets bit 6 of byte 1 in planes 0 and 2.
    Bytes planes(4 * kPlaneBytes, 0);
    for (int i = 0; i < kWidth * kHeight; ++i)
        for (int plane = 0; plane < 4; ++plane)
            if (pixels[i] & (1 << plane)) planes[plane * kPlaneBytes + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return planes;
}

}  // namespace forge
