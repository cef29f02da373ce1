#pragma once
// The rubber picture's built-in data: a 128 x 128 emblem in colours 1 to 15 and its palette.
#include "forge/registry.h"

namespace forge {

Bytes rubberTexture();
Bytes rubberPalette();

}  // namespace forge
