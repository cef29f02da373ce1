#pragma once
// The one way the program leaves once it has started, whether at the end, on Escape or when
// memory runs out: the machine is put back as the program found it.
#include <cstdint>

#include "kernel/kernel_context.h"

namespace show {

// Keyboard and timer handlers back (those that were taken), the sound silenced through
// onShutDown, the asset file closed, text mode.
void restoreMachine(KernelContext& show);
// restoreMachine, then the DOS terminate service with exit code 0.
[[noreturn]] void shutDown(KernelContext& show);

}  // namespace show
