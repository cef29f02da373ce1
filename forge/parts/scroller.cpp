#include "forge/parts/scroller/scroller_assets.h"
#include "forge/registry.h"

namespace forge {

namespace {

constexpr size_t kUnusedBlockBytes = 2048;

}  // namespace

void registerScroller(Registry& registry) {
    registry.assets["ScrollerPicture"] = scrollerPicture;
    registry.assets["ScrollerFont"] = scrollerFont;
    registry.assets["ColumnProfiles"] = columnProfiles;
    registry.assets["ScrollerWave"] = scrollerWave;
    registry.assets["ScrollerPalette"] = scrollerPalette;
    // The part reads these two blocks and never looks at them.
    registry.assets["ScrollerUnusedBlock1"] = [] { return Bytes(kUnusedBlockBytes, 0); };
    registry.assets["ScrollerUnusedBlock2"] = [] { return Bytes(kUnusedBlockBytes, 0); };
}

}  // namespace forge
