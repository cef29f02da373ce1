#pragma once
// The full-screen picture: a cairn of smooth stones on a pale beach by a calm sea under a soft
// morning sky, ray-traced at full colour and reduced to 75 palette entries.
#include <cstdint>
#include <vector>

#include "forge/image/colour_image.h"
#include "forge/registry.h"

namespace forge {

struct FullPictureArt {
    Bytes picture;  // 320 x 200 colour indexes 0 to 74
    Bytes palette;  // 768 bytes, with the fixed entries in place
};

FullPictureArt fullPictureArt();

// The cairn alone, square and in full colour: the program's icon.
image::RgbImage cairnCloseUp(int sizePx);

}  // namespace forge
