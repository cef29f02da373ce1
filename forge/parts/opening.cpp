#include <memory>
#include <optional>

#include "forge/parts/opening/opening_art.h"
#include "forge/registry.h"

namespace forge {

void registerOpening(Registry& registry) {
    // The picture and its palette come from one rendering, made once for both.
    auto art = std::make_shared<std::optional<opening::OpeningArt>>();
    auto made = [art]() -> const opening::OpeningArt& {
        if (!*art) *art = opening::makeOpeningArt();
        return **art;
    };
    registry.assets["OpeningPicture"] = [made] { return made().picture; };
    registry.assets["OpeningOverlaySheet"] = [] { return opening::makeOverlaySheet(); };
    registry.builtins["OpeningPalette"] = [made] { return image::paletteBytes(made().palette); };
}

}  // namespace forge
