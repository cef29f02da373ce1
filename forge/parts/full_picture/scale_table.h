#pragma once
#include "forge/registry.h"

namespace forge {

// The 64 x 64 fade table: entry v x 64 + s is v x s / 63 rounded to the nearest integer.
Bytes scaleTable();

}  // namespace forge
