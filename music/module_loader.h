#pragma once
#include <cstdint>

#include "kernel/show.h"

namespace show {

// Reads the module from the current position of `handle`, uploads its samples and closes the
// handle.
void loadModule(Show& show, uint16_t handle);

}  // namespace show
