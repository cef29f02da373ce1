#pragma once
// The program's life: start-up, the part sequence, and the ways it ends.
#include "show/show.h"

namespace show {

// Runs the whole program; it ends by the DOS terminate service (machine::ProgramExit).
[[noreturn]] void runShow(Show& show);

void betweenParts(Show& show, void (*part)(MusicContext&));
[[noreturn]] void escapeFadeOut(Show& show);

}  // namespace show
