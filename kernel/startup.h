#pragma once
// The program's life: start-up, the part sequence, and the ways it ends.
#include <cstdint>

#include "kernel/show.h"

namespace show {

// Runs the whole program; it ends by the DOS terminate service (machine::ProgramExit).
[[noreturn]] void runShow(Show& show);

// Sets GusPort from ULTRASND in the program's environment block.
void scanEnvironment(Show& show);
void betweenParts(Show& show, void (*part)(Show&));
[[noreturn]] void escapeFadeOut(Show& show);
[[noreturn]] void shutDown(Show& show);

}  // namespace show
