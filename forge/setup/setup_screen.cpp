#include "forge/registry.h"

namespace forge {

// No generators yet: the forge writes zeros in their places and lists them as missing.
void registerSetupScreen(Registry&) {}

}  // namespace forge
