#pragma once
// The 400-line picture and its palette, with the palette's fixed entries.
#include "forge/image/palette_fit.h"
#include "forge/registry.h"

namespace forge::tall_picture {

struct TallArt {
    image::Palette palette{};
    Bytes picture;  // 320 × 230 colour indices
};

TallArt makeTallArt();

}  // namespace forge::tall_picture
