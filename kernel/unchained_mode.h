#pragma once
#include "kernel/kernel_context.h"

namespace show {

// 320 x 200 in 256 colours with the four planes addressed separately, black palette, all of
// video memory cleared, using the centring chosen on the set-up screen.
void setUnchainedMode(KernelContext& show);

}  // namespace show
