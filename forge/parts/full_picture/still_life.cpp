/*
 * Ray-traces a beach scene: turned ellipsoid stones stand on a ground plane, and a wavy shoreline
 * curve splits that plane into sand and water. Distance fades everything into a haze grey.
 * renderView casts four subpixel rays per pixel into shade. shade finds the nearest surface with
 * trace and lights it with lit, which counts unblocked sun and sky sample rays. Water also
 * recurses once for its reflection. fullPictureArt renders at 320 x 200, fixes a few palette
 * entries, lets fitPalette choose the free entries among 1 to 74, and quantises into entries 0 to
 * 74. cairnCloseUp reuses renderView with a narrower square view.
 */
#include "forge/parts/full_picture/still_life.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "forge/image/colour_image.h"
#include "forge/image/palette_fit.h"
#include "forge/image/vec3.h"

namespace forge {

namespace {

using image::Rgb;
using image::Vec3;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// quantise may pick only these entries. Entries 0 and 56 keep set colours; fitPalette gets the
// other 73.
constexpr int kPictureColours = 75;        // entries 0 to 74
constexpr uint8_t kBackgroundEntry = 0;    // light grey (61, 59, 57)
constexpr uint8_t kWhiteEntry = 56;        // (63, 63, 63)
constexpr std::array<uint8_t, 3> kBackgroundGrey{61, 59, 57};
constexpr std::array<uint8_t, 3> kUnusedGreen{0, 63, 0};        // entries 75 to 254
constexpr std::array<uint8_t, 3> kLastEntry{12, 24, 18};        // entry 255
constexpr float kDither = 0.75f;
constexpr float kPi = 3.14159265f;

// An ellipsoid: the unit sphere scaled by radii, turned about y, then moved to centre. colour is
// its base albedo before grain and lighting.
struct Stone {
    Vec3 centre;
    Vec3 radii;
    float turn;  // about the vertical axis, radians
    Rgb colour;
};

// Bottom to top, then loose pebbles on the sand.
const std::array<Stone, 9> kStones{{
    {{-0.30f, 0.27f, 0.60f}, {0.88f, 0.30f, 0.70f}, 0.3f, {0.46f, 0.43f, 0.40f}},
    {{-0.24f, 0.74f, 0.62f}, {0.64f, 0.20f, 0.52f}, -0.4f, {0.62f, 0.55f, 0.47f}},
    {{-0.33f, 1.07f, 0.60f}, {0.46f, 0.15f, 0.38f}, 0.9f, {0.34f, 0.36f, 0.40f}},
    {{-0.27f, 1.33f, 0.61f}, {0.31f, 0.12f, 0.27f}, -0.2f, {0.70f, 0.63f, 0.54f}},
    {{-0.29f, 1.53f, 0.60f}, {0.19f, 0.09f, 0.17f}, 0.5f, {0.50f, 0.50f, 0.50f}},
    {{0.95f, 0.10f, 0.05f}, {0.24f, 0.11f, 0.19f}, 0.7f, {0.55f, 0.50f, 0.45f}},
    {{1.32f, 0.07f, -0.35f}, {0.14f, 0.07f, 0.12f}, -0.6f, {0.38f, 0.39f, 0.42f}},
    {{-1.55f, 0.09f, -0.10f}, {0.20f, 0.09f, 0.16f}, 0.2f, {0.66f, 0.60f, 0.52f}},
    {{2.60f, 0.16f, 3.40f}, {0.40f, 0.17f, 0.32f}, 0.4f, {0.42f, 0.41f, 0.40f}},
}};

const Vec3 kEye{0.35f, 1.15f, -5.2f};
const Vec3 kLookAt{0.05f, 0.80f, 1.0f};
const Vec3 kSun = image::normalize({-0.55f, 0.62f, -0.56f});
const Rgb kSunColour{1.05f, 1.00f, 0.93f};
// This is the background grey of entry 0 scaled to 0-1, so distant fog and entry 0 share one
// colour.
const Rgb kHaze{61 / 63.0f, 59 / 63.0f, 57 / 63.0f};
const Rgb kSkyTop{0.56f, 0.70f, 0.86f};
const Rgb kSand{0.86f, 0.80f, 0.71f};
const Rgb kSea{0.36f, 0.52f, 0.60f};

// Gives the waterline's z at a given x. Ground with z below it is sand and beyond it is water (see
// shade).
float shoreline(float x) { return 2.2f + 0.35f * std::sin(x * 0.55f + 0.8f) + 0.15f * std::sin(x * 1.7f); }

// Small deterministic hash noise for surface grain, -1 to 1.
float grain(float x, float y, float z) {
    // The fraction of a sine scaled up by a large factor jumps about with its inputs. That
    // fraction lies in [0, 1) and is then mapped to [-1, 1).
    const float v = std::sin(x * 12.9898f + y * 78.233f + z * 37.719f) * 43758.5453f;
    return 2.0f * (v - std::floor(v)) - 1.0f;
}

// distance is the ray parameter t, in units of the direction's length. stone indexes kStones.
struct Hit {
    float distance;
    Vec3 normal;
    int stone;  // -1: ground
};

// Rotates by the stone's turn and divides by the radii, which maps the ellipsoid onto the unit
// sphere. Points must have the centre subtracted first; directions go through as they are.
Vec3 toStone(const Stone& s, Vec3 v) {
    const float c = std::cos(s.turn), n = std::sin(s.turn);
    return {(c * v.x - n * v.z) / s.radii.x, v.y / s.radii.y, (n * v.x + c * v.z) / s.radii.z};
}

// Solves |o + t d|² = 1 in stone space. The mapping is linear, so t is also the world ray's
// parameter. Only the nearer root is tried, so a ray starting inside a stone finds no hit.
std::optional<Hit> hitStone(const Stone& s, int index, Vec3 origin, Vec3 direction) {
    const Vec3 o = toStone(s, origin - s.centre);
    const Vec3 d = toStone(s, direction);
    const float a = image::dot(d, d), b = image::dot(o, d), c = image::dot(o, o) - 1.0f;
    // This is the half-b form: b is o·d, so the discriminant is b² − ac. a is kept because d is no
    // longer unit length after scaling.
    const float disc = b * b - a * c;
    if (disc < 0) return std::nullopt;
    const float t = (-b - std::sqrt(disc)) / a;
    // Rejects hits behind the origin or touching it, so a ray leaving a surface does not meet that
    // surface again.
    if (t <= 1e-4f) return std::nullopt;
    const Vec3 p = o + d * t;  // on the unit sphere; the normal goes back through the inverse transpose
    const Vec3 scaled{p.x / s.radii.x, p.y / s.radii.y, p.z / s.radii.z};
    const float co = std::cos(s.turn), si = std::sin(s.turn);
    // The inverse transpose of scale-then-turn divides by the radii again and turns back by −turn.
    // This is the transpose of toStone's rotation.
    const Vec3 normal = image::normalize({co * scaled.x + si * scaled.z, scaled.y, -si * scaled.x + co * scaled.z});
    return Hit{t, normal, index};
}

// Returns the nearest of all stones and the plane y = 0. The plane counts only for descending
// rays, and stone −1 marks ground.
std::optional<Hit> trace(Vec3 origin, Vec3 direction) {
    std::optional<Hit> best;
    for (int i = 0; i < static_cast<int>(kStones.size()); ++i)
        if (auto hit = hitStone(kStones[i], i, origin, direction); hit && (!best || hit->distance < best->distance)) best = hit;
    if (direction.y < 0) {
        const float t = -origin.y / direction.y;
        if (t > 1e-4f && (!best || t < best->distance)) best = Hit{t, {0, 1, 0}, -1};
    }
    return best;
}

// Any stone hit at any distance blocks the ray, since the light is at infinity. The ground is not
// tested.
bool blocked(Vec3 origin, Vec3 direction) {
    for (int i = 0; i < static_cast<int>(kStones.size()); ++i)
        if (hitStone(kStones[i], i, origin, direction)) return true;
    return false;
}

// Below the horizon the colour stays haze. Upward it curves towards kSkyTop, e.g. y = 0.5 gives a
// weight of 0.5^0.55 ≈ 0.68. A sharp glow is added around the sun's azimuth.
Rgb sky(Vec3 direction) {
    const float up = std::clamp(direction.y, 0.0f, 1.0f);
    Rgb colour = image::mix(kHaze, kSkyTop, std::pow(up, 0.55f));
    const float glow = std::max(0.0f, image::dot(direction, image::normalize({kSun.x, 0.25f, kSun.z})));
    return colour + Rgb{0.10f, 0.08f, 0.05f} * std::pow(glow, 6.0f);
}

// Fixed sample patterns, turned per pixel so that neighbours average to a smooth result.
Vec3 sunSample(int k, float turn) {
    // Each sample steps by a fixed angle, and its radius grows as the square root of (k + 0.5) /
    // 6. This spreads six points over a disc around the sun: k = 5 gives radius 0.06 × 0.957 ≈
    // 0.057.
    const float angle = turn + k * 2.39996f;
    const float radius = 0.06f * std::sqrt((k + 0.5f) / 6.0f);
    // u and v span the plane across kSun. The cross product with y needs kSun to be non-vertical.
    const Vec3 u = image::normalize(image::cross(kSun, {0, 1, 0}));
    const Vec3 v = image::cross(u, kSun);
    return image::normalize(kSun + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle)));
}

Vec3 skySample(int k, float turn, Vec3 normal) {
    const float angle = turn + k * 2.39996f;
    // Heights run from 1/12 to 11/12, and ring keeps d at unit length.
    const float height = (k + 0.5f) / 6.0f;
    const float ring = std::sqrt(1.0f - height * height);
    Vec3 d{ring * std::cos(angle), height, ring * std::sin(angle)};
    // A sample below the surface is mirrored across the tangent plane, so every sample lies on the
    // normal's side. This assumes a unit normal.
    if (image::dot(d, normal) < 0) d = d - normal * (2.0f * image::dot(d, normal));
    return d;
}

Rgb shade(Vec3 origin, Vec3 direction, float turn, int depth);

// Sun light is Lambert scaled by the share of the six sun rays that are unblocked. Ambient leans
// on normal.y and is scaled by the unblocked sky share. Example: flat ground with 3 of 6 sun rays
// clear gives direct ≈ 0.62 × 0.5 = 0.31.
Rgb lit(Vec3 point, Vec3 normal, Rgb albedo, float turn) {
    constexpr int kSamples = 6;
    int sunVisible = 0, skyVisible = 0;
    for (int k = 0; k < kSamples; ++k) {
        // Starting 1e-3 out along the normal keeps occlusion rays clear of the surface they leave.
        if (!blocked(point + normal * 1e-3f, sunSample(k, turn))) ++sunVisible;
        if (!blocked(point + normal * 1e-3f, skySample(k, turn, normal))) ++skyVisible;
    }
    // The float factor comes first, so the visible counts divide as floats and not as integers.
    const float direct = std::max(0.0f, image::dot(normal, kSun)) * sunVisible / kSamples;
    const float ambient = (0.55f + 0.45f * normal.y) * skyVisible / kSamples;
    const Rgb light = kSunColour * (0.78f * direct) + Rgb{0.52f, 0.56f, 0.62f} * (0.55f * ambient);
    return albedo * light;
}

// Each hit is a stone, sand (z before the shoreline) or water, and then fog is blended in.
// Example: at distance 20, fog = 1 − e^−0.7 ≈ 0.50.
Rgb shade(Vec3 origin, Vec3 direction, float turn, int depth) {
    const auto hit = trace(origin, direction);
    if (!hit) return sky(direction);
    const Vec3 point = origin + direction * hit->distance;
    const float fog = 1.0f - std::exp(-hit->distance * 0.035f);
    Rgb colour;
    if (hit->stone >= 0) {
        const Stone& s = kStones[hit->stone];
        const Vec3 local = toStone(s, point - s.centre);
        // Banding and grain change the albedo by at most ±8%.
        const Rgb albedo = s.colour * (1.0f + 0.05f * std::sin(local.x * 9 + local.y * 5) + 0.03f * grain(local.x, local.y, local.z));
        colour = lit(point, hit->normal, albedo, turn);
        const Vec3 half = image::normalize(kSun - direction);
        // A Blinn highlight with exponent 60 is added on top of the lit colour.
        colour = colour + kSunColour * (0.35f * std::pow(std::max(0.0f, image::dot(hit->normal, half)), 60.0f));
    } else if (point.z < shoreline(point.x)) {
        const float ripple = 0.035f * std::sin(point.x * 3.1f + point.z * 9.0f) + 0.02f * grain(point.x, 0, point.z);
        // wet runs from 0 at 0.45 before the shoreline to 1 at the shoreline. Example: halfway
        // there, wet = 0.5 and the sand factor is 0.89.
        const float wet = std::clamp((point.z - shoreline(point.x) + 0.45f) / 0.45f, 0.0f, 1.0f);
        const Rgb sand = kSand * (1.0f + ripple) * (1.0f - 0.22f * wet);
        colour = lit(point, {0, 1, 0}, sand, turn);
    } else {
        // Calm water: a faint swell in the normal, the sky and stones mirrored by Fresnel.
        const float swell = 0.03f * std::sin(point.x * 1.3f + point.z * 2.1f) + 0.02f * std::sin(point.z * 5.3f - point.x * 0.7f);
        const Vec3 normal = image::normalize({swell, 1.0f, 0.6f * swell});
        // Reflectance is 0.12 head-on and rises towards 1 at grazing angles.
        const float fresnel = 0.12f + 0.88f * std::pow(1.0f - std::max(0.0f, -image::dot(direction, normal)), 5.0f);
        // Only one reflection level is traced. Deeper calls take sky(direction) without tracing.
        const Rgb mirrored = depth < 1 ? shade(point + normal * 1e-3f, image::reflect(direction, normal), turn, depth + 1) : sky(direction);
        colour = image::mix(lit(point, {0, 1, 0}, kSea, turn), mirrored, fresnel);
        // Foam is 1 at the shoreline and fades out 0.12 beyond it.
        const float foam = std::clamp(1.0f - (point.z - shoreline(point.x)) / 0.12f, 0.0f, 1.0f);
        colour = image::mix(colour, Rgb{0.95f, 0.95f, 0.93f}, 0.8f * foam);
    }
    return image::mix(colour, kHaze, fog);
}

// The scene from `eye` towards `lookAt`; the half sizes are the view's tangents.
image::RgbImage renderView(int width, int height, Vec3 eye, Vec3 lookAt, float halfWidth, float halfHeight) {
    image::RgbImage picture(width, height);
    const Vec3 forward = image::normalize(lookAt - eye);
    // right is up × forward, so forward must not be vertical.
    const Vec3 right = image::normalize(image::cross({0, 1, 0}, forward));
    const Vec3 up = image::cross(forward, right);
    constexpr std::array<std::array<float, 2>, 4> kSubpixels{{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            for (int k = 0; k < 4; ++k) {
                const float u = ((x + kSubpixels[k][0]) / width * 2.0f - 1.0f) * halfWidth;
                const float v = (1.0f - (y + kSubpixels[k][1]) / height * 2.0f) * halfHeight;
                const Vec3 direction = image::normalize(forward + right * u + up * v);
                // Each subpixel and each pixel residue of (7x + 13y) mod 17 turns the sample
                // patterns differently. Example: x = 1, y = 0, k = 0 gives 0.618 × 7 ≈ 4.33 rad.
                const float turn = 1.7f * k + 0.618f * static_cast<float>((x * 7 + y * 13) % 17);
                sum = sum + shade(eye, direction, turn, 0);
            }
            Rgb& pixel = picture.at(x, y);
            pixel = sum * 0.25f;
            // Clamping to 0-1 keeps the averaged colour in range before palette fitting.
            pixel = {std::clamp(pixel.r, 0.0f, 1.0f), std::clamp(pixel.g, 0.0f, 1.0f), std::clamp(pixel.b, 0.0f, 1.0f)};
        }
    return picture;
}

}  // namespace

// halfWidth is tan 22° ≈ 0.404. The height's 3/4 ratio makes the 320 x 200 frame fill a 4:3
// screen.
FullPictureArt fullPictureArt() {
    // The 320 x 200 picture fills a 4:3 screen.
    const float halfWidth = std::tan(0.5f * 44.0f * kPi / 180.0f);
    const image::RgbImage scene = renderView(kWidth, kHeight, kEye, kLookAt, halfWidth, halfWidth * 3.0f / 4.0f);
    image::Palette palette{};
    palette[kBackgroundEntry] = kBackgroundGrey;
    palette[kWhiteEntry] = {63, 63, 63};
    // Entries 75 to 255 lie outside the usable range, so quantise never picks them.
    for (int i = kPictureColours; i < 255; ++i) palette[i] = kUnusedGreen;
    palette[255] = kLastEntry;

    std::vector<uint8_t> freeEntries;
    for (int i = 1; i < kPictureColours; ++i)
        if (i != kWhiteEntry) freeEntries.push_back(static_cast<uint8_t>(i));
    // The 73 listed entries are the only ones fitPalette may assign. Entries 0 and 56 go in the
    // separate list.
    image::fitPalette(scene, palette, freeEntries, {kBackgroundEntry, kWhiteEntry});
    // The range includes 0 and 56, so the picture can use the background and white as well.
    const std::vector<uint8_t> usable = image::entryRange(0, kPictureColours - 1);
    return {image::quantise(scene, palette, usable, kDither), image::paletteBytes(palette)};
}

image::RgbImage cairnCloseUp(int sizePx) {
    // From the picture's eye, closed in on the cairn.
    const float half = std::tan(0.5f * 23.0f * kPi / 180.0f);
    return renderView(sizePx, sizePx, kEye, {-0.29f, 0.78f, 0.6f}, half, half);
}

}  // namespace forge
