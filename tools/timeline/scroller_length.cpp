#include "tools/timeline/scroller_length.h"

#include <stdexcept>

#include "layout/asset_layout.h"
#include "parts/09_scroller/scroller.h"

namespace timeline {
namespace {

constexpr uint32_t MostSteps = 100000;  // far beyond any text the part could hold


}  // namespace

std::optional<uint32_t> scrollerFrames(const std::vector<uint8_t>& assetFile) {
    constexpr layout::AssetSlot slot = layout::asset("ScrollerFont");
    if (assetFile.size() < slot.offset + slot.length) return std::nullopt;
    // The part's own feeding code, on the forged font, into a ring nobody draws.
    std::vector<uint8_t> font(assetFile.begin() + slot.offset, assetFile.begin() + slot.offset + slot.length);
    font.resize(font.size() + 256, show::kNoEdge);  // a glyph that never ends stops at this guard
    std::vector<uint8_t> ring(show::kGlyphRingBytes);
    show::ScrollerState state;
    state.font = font.data();
    state.glyphRing = ring.data();
    uint32_t steps = 0;
    while (!state.ScrollerEnd) {
        if (++steps > MostSteps || state.GlyphColumnPtr >= slot.length)
            throw std::runtime_error("the scroller font's glyphs never end");
        show::scrollStep(state);
    }
    return steps;
}

}  // namespace timeline
