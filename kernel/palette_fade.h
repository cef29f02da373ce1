#pragma once
// The palette fades several parts run through the DAC: every call is one step of a fade, so each
// part paces it with its own frames and keeps its own fade state.
#include <array>
#include <cstdint>

#include "kernel/kernel_context.h"

namespace show {

constexpr int kDacPaletteBytes = 256 * 3;
using DacPalette = std::array<uint8_t, kDacPaletteBytes>;

// Every DAC entry black.
void blackenPalette(KernelContext& show);
// One step from the DAC's present colours towards `target`: every component that differs from its
// target takes the next value of its counter in `work` (which starts at zero with a black palette).
void paletteFadeInStep(KernelContext& show, const uint8_t* target, DacPalette& work);
// Every DAC component one lower, down to 0.
void paletteFadeOutStep(KernelContext& show);

}  // namespace show
