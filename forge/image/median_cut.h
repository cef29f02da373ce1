#pragma once
// Median cut: splits a colour histogram into boxes of similar colours, each box a run of the
// reordered histogram. The pictures' palette fit and the set-up screen both start from it; they
// weigh the channels and choose the box to split by different rules.
#include <array>
#include <cstddef>
#include <vector>

namespace forge::image {

// A colour at DAC precision (0 to 63 a channel) and how many pixels have it.
struct WeightedColour {
    float r, g, b;
    float weight;
};

struct MedianCutRule {
    // What a unit of range counts for on red, green and blue when the widest axis is chosen.
    std::array<float, 3> axisWeights{1, 1, 1};
    // A box's claim to be split is its widest range times the square root of its pixel count;
    // otherwise the widest range alone.
    bool scoreByPixelCount = false;
    // Colours equal on the cut axis are sorted by their whole colour; otherwise their order is
    // whatever the sort leaves.
    bool orderTiesByColour = false;
};

struct ColourBox {
    size_t begin, end;  // the box's colours are colours[begin, end)
};

// Splits the box with the best claim at its weighted median until there are `count` boxes or no
// box has two colours. Reorders `colours`; deterministic for a given input.
std::vector<ColourBox> medianCut(std::vector<WeightedColour>& colours, size_t count, const MedianCutRule& rule);

}  // namespace forge::image
