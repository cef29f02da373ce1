#pragma once
#include "kernel/show.h"

namespace show {

// One tick of the music player, run by the frame clock interrupt.
void playerTick(Show& show);

// Foreground reads of the values the interrupt moves; each read lets a little time pass, so a
// loop that polls them lets the interrupt in.
uint16_t readOrderPosition(Show& show);
uint16_t readRowOffset(Show& show);

}  // namespace show
