#include "kernel/setup_screen.h"

namespace show {

// Placeholder until the set-up screen lands: the port from the environment is taken as it is.
void runSetupScreen(Show&) {}

}  // namespace show
