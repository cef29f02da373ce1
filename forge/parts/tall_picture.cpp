#include <memory>
#include <optional>

#include "forge/parts/tall_picture/tall_art.h"
#include "forge/registry.h"

namespace forge {

void registerTallPicture(Registry& registry) {
    // The picture and its palette come from one rendering, made once for both.
    auto art = std::make_shared<std::optional<tall_picture::TallArt>>();
    auto made = [art]() -> const tall_picture::TallArt& {
        if (!*art) *art = tall_picture::makeTallArt();
        return **art;
    };
    registry.assets["Picture400"] = [made] { return made().picture; };
    registry.builtins["Picture400Palette"] = [made] { return image::paletteBytes(made().palette); };
}

}  // namespace forge
