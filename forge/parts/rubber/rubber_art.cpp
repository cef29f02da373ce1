// An emblem that reads well when stretched, twisted and mirrored: a lettered disc in a metal
// ring, lit from the upper left, reduced to the fifteen colours the part fixes.
#include "forge/parts/rubber/rubber_art.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "forge/image/colour_image.h"
#include "forge/image/palette_fit.h"
#include "forge/image/text_mask.h"

namespace forge {

namespace {

using image::Rgb;

constexpr int kSize = 128;
constexpr float kDither = 0.55f;

constexpr std::array<std::array<uint8_t, 3>, 16> kRubberColours{{
    {0, 0, 0},    {56, 40, 36}, {32, 36, 44}, {52, 28, 24}, {48, 20, 16}, {40, 16, 8},  {31, 14, 8},  {23, 11, 8},
    {52, 48, 52}, {40, 44, 48}, {32, 40, 52}, {60, 48, 36}, {52, 40, 28}, {44, 32, 20}, {36, 23, 12}, {28, 24, 24},
}};

Rgb dac(int r, int g, int b) { return {r / 63.0f, g / 63.0f, b / 63.0f}; }

}  // namespace

Bytes rubberTexture() {
    const image::Mask letter = image::renderTextToFit("DejaVuSans-Bold.ttf", "R", 58, 66);
    const int letterLeft = (kSize - letter.width) / 2 + 2;
    const int letterTop = (kSize - letter.height) / 2;
    auto ink = [&](int x, int y) { return letter.at(x - letterLeft, y - letterTop) / 255.0f; };

    image::RgbImage picture(kSize, kSize);
    const float centre = (kSize - 1) / 2.0f;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = x - centre, dy = y - centre;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float light = -(dx + dy) / (1.41421f * std::max(r, 1.0f));  // facing the upper left
            Rgb colour;
            if (r > 62) {
                // Corners: a dark cloth with a faint diagonal weave.
                const float weave = ((x + y) / 4 + (x - y + kSize) / 4) % 2 ? 1.0f : 0.0f;
                colour = image::mix(dac(28, 24, 24), dac(23, 11, 8), 0.3f + 0.3f * weave);
            } else if (r > 48) {
                // The metal ring, bevelled: bright where it faces the light.
                const float bevel = (r - 55) / 7;
                colour = image::mix(dac(32, 36, 44), dac(52, 48, 52), std::clamp(0.5f + 0.5f * light * (bevel > 0 ? -1 : 1), 0.0f, 1.0f));
                if (std::abs(r - 55) < 1.2f) colour = dac(32, 40, 52);
            } else {
                // The red field, brighter towards the upper left.
                const float t = std::clamp((dx + dy) / 96 + 0.5f, 0.0f, 1.0f);
                colour = image::mix(dac(52, 28, 24), dac(31, 14, 8), t);
                if (r > 45) colour = image::mix(colour, dac(23, 11, 8), (r - 45) / 3);
                // The letter with a drop shadow and a lit edge.
                const float shadow = ink(x - 3, y - 3);
                colour = image::mix(colour, dac(23, 11, 8), shadow * 0.8f);
                const float a = ink(x, y);
                if (a > 0) {
                    const float edge = std::clamp(ink(x, y) - ink(x + 1, y + 1), 0.0f, 1.0f);
                    const float shade = std::clamp((dx + dy) / 110 + 0.5f, 0.0f, 1.0f);
                    Rgb face = image::mix(dac(60, 48, 36), dac(44, 32, 20), shade);
                    face = image::mix(face, dac(52, 48, 52), edge * 0.8f);
                    colour = image::mix(colour, face, a);
                }
            }
            picture.at(x, y) = colour;
        }
    }
    image::Palette palette{};
    std::vector<uint8_t> usable;
    for (size_t i = 0; i < kRubberColours.size(); ++i) palette[i] = kRubberColours[i];
    for (uint8_t i = 1; i < 16; ++i) usable.push_back(i);
    return image::quantise(picture, palette, usable, kDither);
}

Bytes rubberPalette() {
    // Entries 16 to 255 are never on screen; they stay black.
    Bytes bytes(768, 0);
    for (size_t i = 0; i < kRubberColours.size(); ++i)
        for (int c = 0; c < 3; ++c) bytes[3 * i + c] = kRubberColours[i][c];
    return bytes;
}

}  // namespace forge
