#include "forge/music/show_module.h"
#include "forge/registry.h"
#include "layout/asset_layout.h"

namespace forge {

// The song sits behind the last fixed asset, at kModuleOffset, and runs to the end of the file.
void registerMusic(Registry& registry) { registry.assets.emplace(layout::kModuleAssetName, [] { return buildShowModule(); }); }

}  // namespace forge
