#pragma once
// The 400-line picture's scene: a range of snow-capped mountains at sunset behind a still lake,
// rendered for the wide, flat pixels of a 320 × 400 screen.
#include "forge/image/colour_image.h"

namespace forge::tall_picture {

constexpr int kPictureWidth = 320;
constexpr int kPictureRows = 230;

image::RgbImage renderTallScene();

}  // namespace forge::tall_picture
