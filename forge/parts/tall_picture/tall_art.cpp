/*
 * Builds the 400-line picture's palette and pixels from one rendered scene. It first sets the
 * fixed entries: white at 1 and 255, a grey ramp at 16–31 and a red ramp at 32–47. Palette fitting
 * then chooses the free entries to suit the scene while holding 0, 1 and 16–47 as they are. The
 * fitted entries 48–223 are regrouped by hue and brightness before quantising, so the picture
 * indexes the final layout.
 */
#include "forge/parts/tall_picture/tall_art.h"

#include <algorithm>
#include <cmath>

#include "forge/parts/tall_picture/tall_scene.h"

namespace forge::tall_picture {

namespace {

constexpr int kGreyFirst = 16, kGreyLast = 31;
constexpr int kRedFirst = 32, kRedLast = 47;
constexpr int kRampsFirst = 48, kRampsLast = 223;
constexpr int kBlackLast = 231;  // 224 to 231 stay black
constexpr int kRampLength = 16;
constexpr float kDither = 0.8f;

// Rounds the straight line from `from` to `to` at step/steps; for example the greys run 59, 56 (59
// - 51/15 = 55.6, rounded), and so on down to 8 at step 15.
uint8_t lerpLevel(int from, int to, int step, int steps) {
    return static_cast<uint8_t>(std::lround(from + (to - from) * static_cast<double>(step) / steps));
}

// Levels are on the 0–63 scale; entry 0 and every entry not set here stay black from the
// value-initialised palette.
image::Palette fixedEntries() {
    image::Palette palette{};
    palette[1] = {63, 63, 63};
    palette[255] = {63, 63, 63};
    for (int i = 0; i <= kGreyLast - kGreyFirst; ++i) {
        const uint8_t v = lerpLevel(59, 8, i, kGreyLast - kGreyFirst);
        palette[kGreyFirst + i] = {v, v, v};
    }
    for (int i = 0; i <= kRedLast - kRedFirst; ++i) palette[kRedFirst + i] = {lerpLevel(63, 16, i, kRedLast - kRedFirst), 0, 0};
    return palette;
}

// Angle of the colour around the grey axis, in radians from -π to π; a pure grey gives atan2(0, 0)
// = 0.
float hueOf(const std::array<uint8_t, 3>& c) {
    const float r = c[0], g = c[1], b = c[2];
    return std::atan2(std::sqrt(3.0f) * (g - b), 2 * r - g - b);
}
float lumaOf(const std::array<uint8_t, 3>& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// Lays the fitted colours out as ramps of 16, each one hue family from bright to dark.
void arrangeRamps(image::Palette& palette) {
    // Entries 48 to 223 are 176 colours, eleven ramps of 16; the stable sorts keep fitted order
    // among equal keys.
    std::vector<std::array<uint8_t, 3>> colours(palette.begin() + kRampsFirst, palette.begin() + kRampsLast + 1);
    std::stable_sort(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return hueOf(a) < hueOf(b); });
    for (size_t start = 0; start < colours.size(); start += kRampLength) {
        const auto end = colours.begin() + static_cast<long>(std::min(colours.size(), start + kRampLength));
        std::stable_sort(colours.begin() + static_cast<long>(start), end, [](const auto& a, const auto& b) { return lumaOf(a) > lumaOf(b); });
    }
    std::copy(colours.begin(), colours.end(), palette.begin() + kRampsFirst);
}

}  // namespace

TallArt makeTallArt() {
    TallArt art;
    art.palette = fixedEntries();
    const image::RgbImage scene = renderTallScene();
    std::vector<uint8_t> freeEntries = image::entryRange(2, kGreyFirst - 1);
    const std::vector<uint8_t> ramps = image::entryRange(kRampsFirst, kRampsLast);
    const std::vector<uint8_t> tail = image::entryRange(kBlackLast + 1, 254);
    freeEntries.insert(freeEntries.end(), ramps.begin(), ramps.end());
    freeEntries.insert(freeEntries.end(), tail.begin(), tail.end());
    std::vector<uint8_t> fixed{0, 1};
    const std::vector<uint8_t> greysAndReds = image::entryRange(kGreyFirst, kRedLast);
    fixed.insert(fixed.end(), greysAndReds.begin(), greysAndReds.end());
    // Only the free entries are changed; the fixed list includes 0 and 1 so the fit can still
    // count on black and white.
    image::fitPalette(scene, art.palette, freeEntries, fixed);
    // Runs after fitting and before quantising, because it only permutes entries 48–223 and the
    // pixels must refer to their final places.
    arrangeRamps(art.palette);

    // Entries 224–231 and 255 are in neither list, so no pixel is given them.
    std::vector<uint8_t> usable = freeEntries;
    usable.insert(usable.end(), fixed.begin(), fixed.end());
    art.picture = image::quantise(scene, art.palette, usable, kDither);
    return art;
}

}  // namespace forge::tall_picture
