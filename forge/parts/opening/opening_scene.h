#pragma once
// The opening picture's scene: chrome spheres on an endless chequered floor under a sunset.
#include "forge/image/colour_image.h"

namespace forge::opening {

constexpr int kSceneWidth = 320;
constexpr int kSceneHeight = 200;

image::RgbImage renderOpeningScene();

}  // namespace forge::opening
