/*
 * Adds the caption picture and palette generators to the registry's builtins by name.
 */
#include "forge/parts/caption/caption_art.h"
#include "forge/registry.h"

namespace forge {

void registerCaption(Registry& registry) {
    registry.builtins["CaptionPicture"] = captionPicture;
    registry.builtins["CaptionPalette"] = captionPalette;
}

}  // namespace forge
