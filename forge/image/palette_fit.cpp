/*
 * Fits palette entries to a picture and maps its pixels onto them. fitPalette counts the picture's
 * colours at DAC precision and seeds one centre per free entry from weighted median cut. It then
 * refines only the free centres with k-means rounds, in which fixed entries compete for colours
 * but never move. quantise picks the nearest usable entry per pixel under the same weighted
 * distance and diffuses the error in serpentine order.
 */
#include "forge/image/palette_fit.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "forge/image/median_cut.h"

namespace forge::image {

namespace {

// Green counts most, blue least, as the eye weighs them.
constexpr float kWeightR = 2.0f, kWeightG = 4.0f, kWeightB = 3.0f;
constexpr int kKMeansRounds = 8;

// Squared distance with each channel's difference weighted. fitPalette calls it on 0 to 63 levels
// and quantise on 0 to 1 values, which scales every distance alike.
float distance(float r0, float g0, float b0, float r1, float g1, float b1) {
    const float dr = r0 - r1, dg = g0 - g1, db = b0 - b1;
    return kWeightR * dr * dr + kWeightG * dg * dg + kWeightB * db * db;
}

// The picture's colours at DAC precision with how often each occurs, in a fixed order.
std::vector<WeightedColour> colourHistogram(const RgbImage& image) {
    std::unordered_map<uint32_t, uint32_t> counts;
    for (const Rgb& p : image.pixels) {
        // Each level fits six bits, so the key packs red, green and blue into 18 bits. Sorting the
        // keys gives an order that does not depend on the hash map's iteration.
        const uint32_t key = (toDacLevel(p.r) << 12) | (toDacLevel(p.g) << 6) | toDacLevel(p.b);
        ++counts[key];
    }
    std::vector<std::pair<uint32_t, uint32_t>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<WeightedColour> colours;
    colours.reserve(sorted.size());
    for (const auto& [key, count] : sorted)
        colours.push_back({static_cast<float>(key >> 12), static_cast<float>((key >> 6) & 63),
                           static_cast<float>(key & 63), static_cast<float>(count)});
    return colours;
}

// Median cut on the eye's channel weights, then each box's weighted mean.
std::vector<std::array<float, 3>> medianCutCentres(std::vector<WeightedColour> colours, size_t count) {
    const MedianCutRule rule{.axisWeights = {kWeightR, kWeightG, kWeightB}};
    const std::vector<ColourBox> boxes = medianCut(colours, count, rule);
    std::vector<std::array<float, 3>> centres;
    for (const ColourBox& box : boxes) {
        float r = 0, g = 0, b = 0, w = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            r += colours[i].r * colours[i].weight, g += colours[i].g * colours[i].weight,
                b += colours[i].b * colours[i].weight, w += colours[i].weight;
        // A box with no weight, as the one box of a picture with no pixels would be, gives no
        // centre. The padding below repeats the last centre, or black if there is none, so there
        // are exactly count centres even with fewer distinct colours.
        if (w > 0) centres.push_back({r / w, g / w, b / w});
    }
    while (centres.size() < count) centres.push_back(centres.empty() ? std::array<float, 3>{0, 0, 0} : centres.back());
    return centres;
}

}  // namespace

uint8_t toDacLevel(float value) {
    const float scaled = std::round(std::clamp(value, 0.0f, 1.0f) * 63.0f);
    return static_cast<uint8_t>(scaled);
}

Rgb fromDac(const std::array<uint8_t, 3>& entry) {
    return {entry[0] / 63.0f, entry[1] / 63.0f, entry[2] / 63.0f};
}

std::vector<uint8_t> entryRange(int first, int last) {
    std::vector<uint8_t> entries;
    for (int i = first; i <= last; ++i) entries.push_back(static_cast<uint8_t>(i));
    return entries;
}

void fitPalette(const RgbImage& image, Palette& palette, const std::vector<uint8_t>& freeEntries,
                const std::vector<uint8_t>& fixedEntries) {
    if (freeEntries.empty()) return;
    const std::vector<WeightedColour> colours = colourHistogram(image);
    std::vector<std::array<float, 3>> centres = medianCutCentres(colours, freeEntries.size());
    // Centres below freeCount match freeEntries in order, and the fixed entries' colours follow
    // them, so a nearest index at or past freeCount means a fixed entry.
    const size_t freeCount = centres.size();
    for (uint8_t entry : fixedEntries)
        centres.push_back({static_cast<float>(palette[entry][0]), static_cast<float>(palette[entry][1]),
                           static_cast<float>(palette[entry][2])});

    std::vector<size_t> nearest(colours.size());
    for (int round = 0; round < kKMeansRounds; ++round) {
        for (size_t i = 0; i < colours.size(); ++i) {
            float best = 1e30f;
            for (size_t c = 0; c < centres.size(); ++c) {
                const float d = distance(colours[i].r, colours[i].g, colours[i].b, centres[c][0], centres[c][1], centres[c][2]);
                if (d < best) best = d, nearest[i] = c;
            }
        }
        // Only free centres are recomputed. Colours nearest a fixed entry add to no sum, and a
        // free centre that wins no colour keeps its previous value.
        std::vector<std::array<float, 4>> sums(freeCount, {0, 0, 0, 0});
        for (size_t i = 0; i < colours.size(); ++i) {
            if (nearest[i] >= freeCount) continue;
            auto& s = sums[nearest[i]];
            s[0] += colours[i].r * colours[i].weight, s[1] += colours[i].g * colours[i].weight;
            s[2] += colours[i].b * colours[i].weight, s[3] += colours[i].weight;
        }
        for (size_t c = 0; c < freeCount; ++c)
            if (sums[c][3] > 0) centres[c] = {sums[c][0] / sums[c][3], sums[c][1] / sums[c][3], sums[c][2] / sums[c][3]};
    }
    for (size_t c = 0; c < freeCount; ++c)
        for (int a = 0; a < 3; ++a)
            palette[freeEntries[c]][a] = static_cast<uint8_t>(std::clamp(std::lround(centres[c][a]), 0L, 63L));
}

std::vector<uint8_t> quantise(const RgbImage& image, const Palette& palette,
                              const std::vector<uint8_t>& usableEntries, float ditherStrength) {
    const int w = image.width, h = image.height;
    // With no usable entries, every index is 0.
    std::vector<uint8_t> indices(static_cast<size_t>(w) * h, usableEntries.empty() ? 0 : usableEntries.front());
    if (usableEntries.empty()) return indices;
    std::vector<Rgb> entryColours;
    for (uint8_t e : usableEntries) entryColours.push_back(fromDac(palette[e]));
    // Error carried to this row and the next, one column of margin on each side.
    std::vector<Rgb> current(w + 2), next(w + 2);
    for (int y = 0; y < h; ++y) {
        // Even rows run left to right and odd rows right to left. ahead flips with them, so the
        // 7/16 share always goes to the next pixel in scan order.
        const bool leftToRight = (y % 2) == 0;
        for (int step = 0; step < w; ++step) {
            const int x = leftToRight ? step : w - 1 - step;
            Rgb want = image.at(x, y) + current[x + 1];
            // Accumulated error is held to a little beyond 0..1, so it cannot drive a target far
            // outside the displayable range.
            want = {std::clamp(want.r, -0.1f, 1.1f), std::clamp(want.g, -0.1f, 1.1f), std::clamp(want.b, -0.1f, 1.1f)};
            size_t best = 0;
            float bestDistance = 1e30f;
            for (size_t c = 0; c < entryColours.size(); ++c) {
                const float d = distance(want.r, want.g, want.b, entryColours[c].r, entryColours[c].g, entryColours[c].b);
                if (d < bestDistance) bestDistance = d, best = c;
            }
            indices[static_cast<size_t>(y) * w + x] = usableEntries[best];
            const Rgb error = (want - entryColours[best]) * ditherStrength;
            const int ahead = leftToRight ? 1 : -1;
            current[x + 1 + ahead] = current[x + 1 + ahead] + error * (7.0f / 16);
            next[x + 1 - ahead] = next[x + 1 - ahead] + error * (3.0f / 16);
            next[x + 1] = next[x + 1] + error * (5.0f / 16);
            next[x + 1 + ahead] = next[x + 1 + ahead] + error * (1.0f / 16);
        }
        // The carried row becomes current, and the old buffer is cleared to collect the row after.
        std::swap(current, next);
        std::fill(next.begin(), next.end(), Rgb{});
    }
    return indices;
}

std::vector<uint8_t> paletteBytes(const Palette& palette) {
    std::vector<uint8_t> bytes;
    bytes.reserve(768);
    for (const auto& entry : palette) bytes.insert(bytes.end(), entry.begin(), entry.end());
    return bytes;
}

}  // namespace forge::image
