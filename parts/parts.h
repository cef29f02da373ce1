#pragma once
// Entries of the twelve parts, in show order. Each returns when its part is over.
#include "kernel/show.h"

namespace show {

void runOpening(Show& show);
void runTunnel(Show& show);
void runTallPicture(Show& show);
void runFireworks(Show& show);
void runFullPicture(Show& show);
void runTrail(Show& show);
void runCaption(Show& show);
void runTextPlasma(Show& show);
void runScroller(Show& show);
void runWaves(Show& show);
void runRubber(Show& show);
void runClosing(Show& show);

}  // namespace show
