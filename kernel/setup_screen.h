#pragma once
#include "kernel/show.h"

namespace show {

// The port menu before the show: returns once a port is confirmed, ends the program on Escape.
void runSetupScreen(Show& show);

}  // namespace show
