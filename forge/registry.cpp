/*
 * Builds the registry by calling each group's register function in turn on one Registry, which
 * collects every group's asset and built-in generators, and returns it.
 */
#include "forge/registry.h"

namespace forge {

Registry buildRegistry() {
    Registry registry;
    registerSetupScreen(registry);
    registerMusic(registry);
    registerOpening(registry);
    registerTunnel(registry);
    registerTallPicture(registry);
    registerFireworks(registry);
    registerFullPicture(registry);
    registerTrail(registry);
    registerCaption(registry);
    registerTextPlasma(registry);
    registerScroller(registry);
    registerWaves(registry);
    registerRubber(registry);
    registerClosing(registry);
    return registry;
}

}  // namespace forge
