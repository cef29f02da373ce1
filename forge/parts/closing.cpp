/*
 * Registers the closing part's picture, font, line curve and star list generators under their
 * asset names.
 */
#include "forge/parts/closing/closing_assets.h"
#include "forge/registry.h"

namespace forge {

void registerClosing(Registry& registry) {
    registry.assets["ClosingPicture"] = closingPicture;
    registry.assets["ClosingFont"] = closingFont;
    registry.assets["LineCurve"] = lineCurve;
    registry.assets["StarList"] = starList;
}

}  // namespace forge
