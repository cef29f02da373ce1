#include "music/module_loader.h"

namespace show {

// Placeholder until the loader lands.
void loadModule(Show& show, uint16_t handle) { show.machine.dos().close(handle); }

}  // namespace show
