#pragma once
// What the forge can make: a generator for each asset of the file, by its layout name, and the
// data built into the program, each array by its C++ name. Generators are grouped by the part
// that uses them; each group registers itself in one function.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace forge {

using Bytes = std::vector<uint8_t>;
using Generator = std::function<Bytes()>;

struct Registry {
    std::map<std::string, Generator, std::less<>> assets;
    // Built-in arrays: `const uint8_t show::builtin::NAME[]`.
    std::map<std::string, Generator, std::less<>> builtins;
};

// One per group of assets; each lives beside that group's generators.
void registerSetupScreen(Registry& registry);
void registerMusic(Registry& registry);
void registerOpening(Registry& registry);
void registerTunnel(Registry& registry);
void registerTallPicture(Registry& registry);
void registerFireworks(Registry& registry);
void registerFullPicture(Registry& registry);
void registerTrail(Registry& registry);
void registerCaption(Registry& registry);
void registerTextPlasma(Registry& registry);
void registerScroller(Registry& registry);
void registerWaves(Registry& registry);
void registerRubber(Registry& registry);
void registerClosing(Registry& registry);

Registry buildRegistry();

}  // namespace forge
