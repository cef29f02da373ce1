/*
 * Registers the full-screen picture and its palette, both taken from fullPictureArt's result, plus
 * the 64 x 64 scale table.
 */
#include "forge/parts/full_picture/scale_table.h"
#include "forge/parts/full_picture/still_life.h"
#include "forge/registry.h"

namespace forge {

void registerFullPicture(Registry& registry) {
    registry.assets["FullPicture"] = [] { return fullPictureArt().picture; };
    registry.builtins["FullPicturePalette"] = [] { return fullPictureArt().palette; };
    registry.builtins["ScaleTable"] = scaleTable;
}

}  // namespace forge
