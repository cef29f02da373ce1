/*
 * Paints the setup screen in floating-point 6-bit colour and reduces it to a 256-entry palette
 * with one index per pixel. drawScene lays sky, stars and a perspective floor; drawTitle and
 * drawText blend text masks over it. The menu buttons are not painted but coded per pixel as shade
 * and ink, indexing a block of fixed colours where adding kLitBit gives each colour's lit twin.
 * All other pixels are counted into a 64 x 64 x 64 histogram, median-cut into the scene slots
 * around the fixed border entry, then ordered-dithered and mapped to the nearest slot.
 */
#include "forge/setup/setup_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>

#include "forge/image/median_cut.h"
#include "forge/setup/setup_text.h"

namespace forge::setup {

namespace {

// Colours while drawing: 6-bit DAC units as floats.
struct Colour {
    float r = 0, g = 0, b = 0;
};
// Linear blend: t = 0 gives a, t = 1 gives b; t is not clamped here.
Colour mix(Colour a, Colour b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
// Adds b scaled by t with no limit, so channels can pass 63 until quantise clamps them.
Colour add(Colour a, Colour b, float t) { return {a.r + b.r * t, a.g + b.g * t, a.b + b.b * t}; }

constexpr float kPixelAspect = 2.0f;  // a picture pixel is twice as wide as tall on the monitor
// Rows above are sky and rows from here down are floor; rows 295 and 296 are overwritten as the
// bright horizon line.
constexpr int kHorizon = 296;
// Column where the floor's lines converge.
constexpr int kVanishX = 160;
constexpr double kTitleEm = 90;

// Scene palette: the fixed border and the slots median cut fills.
constexpr Colour kBorder{1, 1, 6};
// Scene entries including the border, so median cut is asked for 95 boxes.
constexpr int kSceneSlots = 0x60;

// Buttons: rows 1-15 of each 17-row menu slot, between these columns.
constexpr int kButtonLeft = 100;
constexpr int kButtonRight = 219;
// Each button pixel is coded shade x 8 + ink, giving 0 to 79 for 10 shades and 8 coverage levels.
constexpr int kButtonShades = 10;
constexpr int kCoverageLevels = 8;

const std::array<std::string, kMenuRows> kMenuLabels{"no sound",  "port 210h", "port 220h", "port 230h",
                                                      "port 240h", "port 250h", "port 260h", "detect"};

// Integer mixing hash of the pixel index, so the stars fall in the same places on every run.
uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Three bands: top to middle over rows 0-179, middle to low over 180-269, low to horizon over
// 270-295; row 225 lies halfway between middle and low.
Colour skyAt(int y) {
    const Colour top{1, 1, 6}, middle{6, 2, 17}, low{22, 5, 30}, horizon{44, 12, 40};
    if (y < 180) return mix(top, middle, static_cast<float>(y) / 180.0f);
    if (y < 270) return mix(middle, low, static_cast<float>(y - 180) / 90.0f);
    return mix(low, horizon, std::min(1.0f, static_cast<float>(y - 270) / static_cast<float>(kHorizon - 270)));
}

// The floor: a perspective grid receding to the horizon, sampled 4 x 4 per pixel. Lines keep
// about one pixel of width on the screen at every distance.
Colour floorAt(int x, int y) {
    const Colour ground{3, 1, 9}, line{60, 16, 54}, haze{40, 10, 38};
    constexpr float kDepthScale = 2400.0f, kAcrossScale = 40.0f, kSpacing = 24.0f;
    float lit = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            // floorAt is only called for y at or below kHorizon, so py is at least 0.125 and never
            // zero.
            const float py = static_cast<float>(y) + (sy + 0.5f) / 4.0f - kHorizon;
            const float px = (static_cast<float>(x) + (sx + 0.5f) / 4.0f - kVanishX) * kPixelAspect;
            // depth = 2400 / py: the first sub-row below the horizon is 19,200 units away, while
            // py = 100 is 24 units, one grid spacing.
            const float depth = kDepthScale / py;
            const float across = px * depth / kAcrossScale;
            // Distance to the nearest grid line along each axis, with lines every 24 units.
            const float dz = std::fabs(depth - std::round(depth / kSpacing) * kSpacing);
            const float dx = std::fabs(across - std::round(across / kSpacing) * kSpacing);
            // What one pixel covers on the floor (the derivative of 2400 / py for rows) scales the
            // line half-widths, which keeps lines about a pixel wide at every depth.
            const float rowWorld = kDepthScale / (py * py);              // one row, in floor units
            const float columnWorld = kPixelAspect * depth / kAcrossScale;  // one column
            // lit counts the sub-samples on a line, so lit / 16 is the pixel's line coverage.
            if (dz < 0.55f * rowWorld || dx < 0.6f * columnWorld) lit += 1.0f;
        }
    // 0 at the horizon rising to 1 at kPictureHeight; sqrt brings the ground colour in quickly,
    // and lines go from half strength at the horizon to full.
    const float distance = std::clamp((static_cast<float>(y) - kHorizon) / (kPictureHeight - kHorizon), 0.0f, 1.0f);
    const Colour c = mix(haze, ground, std::sqrt(distance));
    return mix(c, line, lit / 16.0f * (0.5f + 0.5f * distance));
}

void drawScene(std::vector<Colour>& canvas) {
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            Colour c = y < kHorizon ? skyAt(y) : floorAt(x, y);
            // Stars only above kHorizon - 20: about 3 pixels in 1000 (h % 1000 < 3), brightness
            // from higher hash bits, fading by up to 60 percent toward the horizon.
            if (y < kHorizon - 20) {
                const uint32_t h = hash(static_cast<uint32_t>(y * kPictureWidth + x));
                if (h % 1000 < 3) {
                    const float level = 0.3f + 0.7f * static_cast<float>((h >> 12) % 100) / 100.0f;
                    c = mix(c, Colour{58, 58, 63}, level * (1.0f - static_cast<float>(y) / kHorizon * 0.6f));
                }
            }
            // Drawn over sky and floor alike as the horizon line.
            if (y >= kHorizon - 1 && y <= kHorizon) c = Colour{63, 34, 56};
            canvas[static_cast<size_t>(y) * kPictureWidth + x] = c;
        }
}

// The title: chrome letters with a sunset lower half cut by thinning scan gaps, a dark drop
// shadow and a magenta glow.
void drawTitle(std::vector<Colour>& canvas) {
    // Cap height is taken as 0.73 em above the mask's baseline, so t below runs from 0 at the cap
    // tops to 1 at the baseline.
    const TextMask mask = renderText("DejaVuSans-Bold.ttf", "RETRACE", kTitleEm, 0.5);
    // Centred across the picture, 10 rows from the top.
    const int left = (kPictureWidth - mask.width) / 2;
    const int top = 10;
    const int capTop = mask.baseline - static_cast<int>(kTitleEm * 0.73);
    const int capHeight = mask.baseline - capTop;
    // Mask coverage 0 to 1 at a canvas position and 0 outside the mask, so glow and shadow can
    // sample past its edges.
    auto coverage = [&](int x, int y) -> float {
        const int mx = x - left, my = y - top;
        if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height) return 0.0f;
        return mask.at(mx, my) / 255.0f;
    };
    // Glow: the letters blurred wide.
    std::vector<float> glow(canvas.size(), 0.0f);
    // A box blur over every second pixel: dx takes 7 values and dy 9, and the 63 samples are
    // averaged by (6 + 1) x (8 + 1) = 63.
    constexpr int kGlowX = 6, kGlowY = 8;
    // Both glow and title passes touch only rows 0 to 129, so letters or glow lower down would be
    // cut off.
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            float sum = 0;
            for (int dy = -kGlowY; dy <= kGlowY; dy += 2)
                for (int dx = -kGlowX; dx <= kGlowX; dx += 2) sum += coverage(x + dx, y + dy);
            glow[static_cast<size_t>(y) * kPictureWidth + x] = sum / ((kGlowX + 1) * (kGlowY + 1));
        }
    const Colour glowColour{40, 6, 44}, shadow{1, 0, 4};
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            Colour& c = canvas[static_cast<size_t>(y) * kPictureWidth + x];
            // The order matters: glow first, then the mask shifted 2 right and 3 down as shadow,
            // then the face on top, so the shadow shows only beside the letters.
            c = add(c, glowColour, std::min(1.0f, glow[static_cast<size_t>(y) * kPictureWidth + x] * 0.9f));
            c = mix(c, shadow, coverage(x - 2, y - 3));
            const float ink = coverage(x, y);
            if (ink <= 0) continue;
            const float t = static_cast<float>(y - top - capTop) / static_cast<float>(capHeight);
            Colour face;
            // Upper half chrome from near white to blue, lower half sunset from magenta to orange.
            if (t < 0.5f) {
                face = mix(Colour{60, 63, 63}, Colour{14, 26, 54}, std::clamp(t / 0.5f, 0.0f, 1.0f));
            } else {
                face = mix(Colour{50, 8, 36}, Colour{63, 46, 18}, std::clamp((t - 0.5f) / 0.5f, 0.0f, 1.0f));
                // Scan gaps, closer together toward the bottom.
                const float u = (t - 0.5f) * 2.0f;
                // A gap wherever the fraction of 5 sqrt(u) is small; sqrt crowds the bands toward
                // the bottom, and the gap share grows from 0.12 to 0.22.
                const float phase = std::sqrt(u) * 5.0f;
                if (phase - std::floor(phase) < 0.12f + 0.1f * u) face = mix(face, Colour{8, 2, 20}, 0.85f);
            }
            // A white line across the middle of the caps, where |t - 0.5| < 0.02.
            if (std::fabs(t - 0.5f) < 0.02f) face = Colour{63, 63, 63};
            c = mix(c, face, ink);
        }
}

// Centres the mask on centreX with its top at row top and clips at the picture's edges. Rows and
// columns run forward, so each pixel's halo is laid before its own ink and the ink covers it.
void drawText(std::vector<Colour>& canvas, const std::string& text, int centreX, int top, double em,
              Colour colour, bool bold) {
    const TextMask mask = renderText(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", text, em, 0.5);
    const int left = centreX - mask.width / 2;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const int px = left + x, py = top + y;
            if (px < 0 || py < 0 || px >= kPictureWidth || py >= kPictureHeight) continue;
            Colour& c = canvas[static_cast<size_t>(py) * kPictureWidth + px];
            // A soft dark halo keeps small text readable over the stars and the grid.
            if (px + 1 < kPictureWidth && py + 1 < kPictureHeight) {
                Colour& below = canvas[static_cast<size_t>(py + 1) * kPictureWidth + px + 1];
                below = mix(below, Colour{1, 0, 5}, mask.at(x, y) / 255.0f * 0.7f);
            }
            c = mix(c, colour, mask.at(x, y) / 255.0f);
        }
}

// Median cut over the colours used, weighted by how often; each box's mean rounded to the DAC.
std::vector<std::array<int, 3>> fitSceneColours(std::vector<image::WeightedColour> histogram, int wanted) {
    // Each returned box is read as the histogram entries from begin up to end.
    const image::MedianCutRule rule{.scoreByPixelCount = true, .orderTiesByColour = true};
    std::vector<std::array<int, 3>> palette;
    for (const image::ColourBox& box : image::medianCut(histogram, static_cast<size_t>(wanted), rule)) {
        // Pixel-weighted mean in 64-bit sums; adding count / 2 rounds to nearest, so a sum of 130
        // over count 4 gives (130 + 2) / 4 = 33.
        int64_t sum[3] = {0, 0, 0}, count = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            const image::WeightedColour& c = histogram[i];
            const auto pixels = static_cast<int64_t>(c.weight);
            sum[0] += static_cast<int64_t>(c.r) * pixels, sum[1] += static_cast<int64_t>(c.g) * pixels;
            sum[2] += static_cast<int64_t>(c.b) * pixels, count += pixels;
        }
        palette.push_back({static_cast<int>((sum[0] + count / 2) / count), static_cast<int>((sum[1] + count / 2) / count),
                           static_cast<int>((sum[2] + count / 2) / count)});
    }
    return palette;
}

// Rounds a channel to a 6-bit value clamped to 0-63, which keeps the packed histogram keys in
// range.
int quantise(float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 63); }

}  // namespace

SetupArt makeSetupArt() {
    std::vector<Colour> canvas(static_cast<size_t>(kPictureWidth) * kPictureHeight);
    drawScene(canvas);
    drawTitle(canvas);
    const Colour instructionColour{46, 52, 63}, keyColour{63, 50, 24};
    drawText(canvas, "Up/Down: card port      Left/Right: centre picture", kPictureWidth / 2, 104, 13, instructionColour, false);
    drawText(canvas, "Enter: start      Esc: quit", kPictureWidth / 2, 119, 13, keyColour, false);
    drawText(canvas, "made from scratch by the retrace team", kPictureWidth / 2, 380, 11, Colour{40, 34, 52}, false);

    // The buttons, as shade and text coverage per pixel; -1 outside the buttons.
    std::vector<int> button(canvas.size(), -1);
    // Buttons are not painted on the canvas: their pixels take indices from button, so anything
    // drawn beneath them is hidden.
    for (int row = 0; row < kMenuRows; ++row) {
        const int y0 = kMenuTop + kMenuRowHeight * row;
        const TextMask label = renderText("DejaVuSans-Bold.ttf", kMenuLabels[row], 13, 0.5);
        // The label is centred on column 160, (100 + 219 + 1) / 2, and its baseline falls at y0 +
        // 13.
        const int labelLeft = (kButtonLeft + kButtonRight + 1) / 2 - label.width / 2;
        const int labelTop = y0 + 8 - (label.baseline - 5);
        for (int y = y0 + 1; y <= y0 + 15; ++y)
            for (int x = kButtonLeft; x <= kButtonRight; ++x) {
                // edge is the distance to the button's top or bottom row: the outer rows lose two
                // columns at each end and the next rows one.
                const int edge = std::min(y - (y0 + 1), (y0 + 15) - y);
                const int inset = edge == 0 ? 2 : edge == 1 ? 1 : 0;  // rounded corners
                if (x < kButtonLeft + inset || x > kButtonRight - inset) continue;
                // Shade 0 is the top highlight row; rows y0 + 2 to y0 + 15 run from 1 to 9, the
                // bottom one giving 1 + 13 x 9 / 14 = 9.
                const int shade = y == y0 + 1 ? 0 : 1 + (y - (y0 + 2)) * (kButtonShades - 1) / 14;
                int ink = 0;
                const int lx = x - labelLeft, ly = y - labelTop;
                if (lx >= 0 && ly >= 0 && lx < label.width && ly < label.height)
                    ink = (label.at(lx, ly) * (kCoverageLevels - 1) + 127) / 255;
                button[static_cast<size_t>(y) * kPictureWidth + x] = shade * kCoverageLevels + ink;
            }
    }

    // Fit the scene's colours (everything outside the buttons) into the scene slots.
    std::vector<int> counts(64 * 64 * 64, 0);
    for (size_t i = 0; i < canvas.size(); ++i)
        if (button[i] < 0)
            ++counts[(quantise(canvas[i].r) << 12) | (quantise(canvas[i].g) << 6) | quantise(canvas[i].b)];
    std::vector<image::WeightedColour> histogram;
    for (int key = 0; key < static_cast<int>(counts.size()); ++key)
        if (counts[key])
            histogram.push_back({static_cast<float>(key >> 12), static_cast<float>((key >> 6) & 63),
                                 static_cast<float>(key & 63), static_cast<float>(counts[key])});
    const auto fitted = fitSceneColours(std::move(histogram), kSceneSlots - 1);

    SetupArt art;
    art.palette.assign(768, 0);
    std::vector<int> sceneIndex;
    {
        // Fitted colours fill slots from 0 upward, stepping over kBorderColour; the border entry
        // is then set by hand and added to sceneIndex, so scene pixels may map to it too.
        int slot = 0;
        for (const auto& c : fitted) {
            if (slot == kBorderColour) ++slot;
            for (int a = 0; a < 3; ++a) art.palette[slot * 3 + a] = static_cast<uint8_t>(c[a]);
            sceneIndex.push_back(slot++);
        }
        art.palette[kBorderColour * 3] = static_cast<uint8_t>(kBorder.r);
        art.palette[kBorderColour * 3 + 1] = static_cast<uint8_t>(kBorder.g);
        art.palette[kBorderColour * 3 + 2] = static_cast<uint8_t>(kBorder.b);
        sceneIndex.push_back(kBorderColour);
    }
    // Button colours: unlit dark glass with light text; lit warm gold with dark text.
    for (int combo = 0; combo < kButtonShades * kCoverageLevels; ++combo) {
        const int shade = combo / kCoverageLevels, ink = combo % kCoverageLevels;
        // t runs from 0 at shade 1 to 1 at shade 9; shade 0, the highlight row, has base colours
        // of its own.
        const float t = shade == 0 ? 0.0f : static_cast<float>(shade - 1) / (kButtonShades - 2);
        const Colour unlitBase = shade == 0 ? Colour{16, 16, 34} : mix(Colour{9, 8, 23}, Colour{4, 3, 12}, t);
        const Colour litBase = shade == 0 ? Colour{63, 58, 44} : mix(Colour{63, 46, 12}, Colour{52, 18, 8}, t);
        // Ink 0 keeps the base colour and 7 gives the full text colour.
        const float k = static_cast<float>(ink) / (kCoverageLevels - 1);
        const Colour unlit = mix(unlitBase, Colour{44, 48, 60}, k);
        const Colour lit = mix(litBase, Colour{6, 2, 16}, k);
        // Codes sit 16 to a run with a 32-entry stride: code 37 goes to kMenuFirstColour + 2 x 32
        // + 5 = kMenuFirstColour + 69.
        const int index = kMenuFirstColour + (combo / 16) * 32 + combo % 16;
        const Colour pair[2] = {unlit, lit};
        for (int twin = 0; twin < 2; ++twin) {
            const int entry = index + twin * kLitBit;
            art.palette[entry * 3] = static_cast<uint8_t>(quantise(pair[twin].r));
            art.palette[entry * 3 + 1] = static_cast<uint8_t>(quantise(pair[twin].g));
            art.palette[entry * 3 + 2] = static_cast<uint8_t>(quantise(pair[twin].b));
        }
    }

    // Map the picture: buttons directly, the scene to its nearest slot after a light ordered dither.
    static constexpr std::array<int, 16> kBayer{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    // Nearest scene slot for each 6-bit colour, -1 until first needed, so each distinct dithered
    // colour is searched only once.
    std::vector<int16_t> nearest(64 * 64 * 64, -1);
    art.picture.assign(canvas.size(), 0);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kPictureWidth + x;
            if (button[i] >= 0) {
                // Same layout as the palette loop above, in its unlit form.
                art.picture[i] = static_cast<uint8_t>(kMenuFirstColour + (button[i] / 16) * 32 + button[i] % 16);
                continue;
            }
            // Offsets from -0.47 to +0.47 of a DAC step: entry 0 gives 0.5 / 16 - 0.5 and entry 15
            // gives 15.5 / 16 - 0.5.
            const float d = (kBayer[(y & 3) * 4 + (x & 3)] + 0.5f) / 16.0f - 0.5f;
            const int r = quantise(canvas[i].r + d), g = quantise(canvas[i].g + d), b = quantise(canvas[i].b + d);
            int16_t& best = nearest[(r << 12) | (g << 6) | b];
            if (best < 0) {
                int bestDistance = 1 << 30;
                for (int slot : sceneIndex) {
                    const int dr = art.palette[slot * 3] - r, dg = art.palette[slot * 3 + 1] - g, db = art.palette[slot * 3 + 2] - b;
                    // Green weighs 4, red 3 and blue 2; the strict test keeps the earlier slot in
                    // sceneIndex on a tie.
                    const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (distance < bestDistance) bestDistance = distance, best = static_cast<int16_t>(slot);
                }
            }
            art.picture[i] = static_cast<uint8_t>(best);
        }
    return art;
}

}  // namespace forge::setup
