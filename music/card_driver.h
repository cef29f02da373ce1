#pragma once
// The only code that touches the sound card.
#include "kernel/show.h"

namespace show {

void resetCard(Show& show);
void disableSound(Show& show);
void detectCard(Show& show);

}  // namespace show
