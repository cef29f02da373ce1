/*
 * Splits a histogram into boxes by repeatedly choosing the splittable box with the highest claim.
 * It sorts that box's colours along its widest weighted axis and cuts where the running pixel
 * weight first reaches half. Boxes are index ranges into colours, which is reordered in place. So
 * a split shortens one box to its lower part and appends the upper part as a new box.
 */
#include "forge/image/median_cut.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace forge::image {

namespace {

float channel(const WeightedColour& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

}  // namespace

std::vector<ColourBox> medianCut(std::vector<WeightedColour>& colours, size_t count, const MedianCutRule& rule) {
    std::vector<ColourBox> boxes{{0, colours.size()}};
    // The box's claim to be split, and the axis it would be split on.
    auto claim = [&](const ColourBox& box, int& axis) {
        // 64 and -1 lie outside the 0 to 63 channel range, so the first colour sets both bounds on
        // every axis.
        float lo[3] = {64, 64, 64}, hi[3] = {-1, -1, -1};
        double pixels = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], channel(colours[i], a)), hi[a] = std::max(hi[a], channel(colours[i], a));
            pixels += colours[i].weight;
        }
        float widest = -1;
        for (int a = 0; a < 3; ++a)
            if ((hi[a] - lo[a]) * rule.axisWeights[a] > widest) widest = (hi[a] - lo[a]) * rule.axisWeights[a], axis = a;
        return rule.scoreByPixelCount ? static_cast<double>(widest) * std::sqrt(pixels) : static_cast<double>(widest);
    };
    while (boxes.size() < count) {
        int bestAxis = 0;
        size_t bestBox = boxes.size();
        // A claim must beat 0, so a box whose colours all match on every weighted axis is never
        // split, however many entries it has. When no box qualifies, the loop ends with fewer than
        // count boxes.
        double bestClaim = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2) continue;
            int axis = 0;
            const double c = claim(boxes[i], axis);
            if (c > bestClaim) bestClaim = c, bestBox = i, bestAxis = axis;
        }
        if (bestBox == boxes.size()) break;
        ColourBox& box = boxes[bestBox];
        const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
        if (rule.orderTiesByColour) {
            std::sort(first, last, [&](const WeightedColour& a, const WeightedColour& b) {
                if (channel(a, bestAxis) != channel(b, bestAxis)) return channel(a, bestAxis) < channel(b, bestAxis);
                return std::tie(a.r, a.g, a.b, a.weight) < std::tie(b.r, b.g, b.b, b.weight);
            });
        } else {
            std::sort(first, last, [&](const WeightedColour& a, const WeightedColour& b) {
                return channel(a, bestAxis) < channel(b, bestAxis);
            });
        }
        // Pixel counts are whole numbers far below 2^53, so these sums are exact.
        double total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += colours[i].weight;
        double running = 0;
        // Example: weights 1, 1, 2 give total 4, and running reaches half at i = 1, so split = 2
        // and the boxes hold two colours and one. The loop stops one short of the end, so the
        // upper box keeps at least one colour.
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            running += colours[i].weight;
            split = i + 1;
            if (running * 2 >= total) break;
        }
        const ColourBox upper{split, box.end};
        box.end = split;
        boxes.push_back(upper);
    }
    return boxes;
}

}  // namespace forge::image
