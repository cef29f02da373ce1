#pragma once
// Reducing a full-colour picture to a 256-entry VGA palette: choose colours for the entries a
// picture may set freely, keep the entries that are fixed, and map every pixel to an entry with
// error diffusion. Used by every part whose picture has a palette of its own.
#include <array>
#include <cstdint>
#include <vector>

#include "forge/image/colour_image.h"

namespace forge::image {

// 256 entries of red, green, blue, each 0 to 63 as the DAC takes them.
using Palette = std::array<std::array<uint8_t, 3>, 256>;

uint8_t toDacLevel(float value);  // 0..1 -> 0..63, rounded, clamped
Rgb fromDac(const std::array<uint8_t, 3>& entry);

// Entries first to last, both included.
std::vector<uint8_t> entryRange(int first, int last);

// Sets the entries in `freeEntries` to colours that suit `image` (median cut, then k-means on the
// picture's colours at DAC precision). The entries in `fixedEntries` keep their colours but take
// part: pixels they already serve do not pull a free entry towards them. Deterministic.
void fitPalette(const RgbImage& image, Palette& palette, const std::vector<uint8_t>& freeEntries,
                const std::vector<uint8_t>& fixedEntries);

// One colour index per pixel, rows top to bottom, chosen among `usableEntries` only. Errors are
// diffused (Floyd–Steinberg, serpentine) scaled by `ditherStrength`: 0 = nearest colour, 1 = full.
std::vector<uint8_t> quantise(const RgbImage& image, const Palette& palette,
                              const std::vector<uint8_t>& usableEntries, float ditherStrength);

// The palette as the 768 bytes red, green, blue of entry 0, then entry 1, ...
std::vector<uint8_t> paletteBytes(const Palette& palette);

}  // namespace forge::image
