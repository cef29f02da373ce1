#pragma once
// A full-colour picture as the forge renders it, before it is reduced to a palette.
// Components are display values from 0 (dark) to 1 (full), as the DAC shows them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace forge::image {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }

struct RgbImage {
    RgbImage(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width) * height) {}
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    int width;
    int height;
    std::vector<Rgb> pixels;
};

}  // namespace forge::image
