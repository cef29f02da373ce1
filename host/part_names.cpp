#include "host/part_names.h"

#include <array>

#include "kernel/show.h"

namespace host {

std::string partName(uint8_t part) {
    static constexpr std::array<const char*, show::kPartsInShow> kNames{
        "opening picture",  "particle tunnel", "400-line picture", "firework bursts",
        "full-screen picture", "shape trail",  "caption mosaic",   "text-mode plasma",
        "wave scroller",    "grey picture and woven waves", "rubber picture", "closing text"};
    if (part == 0) return "set-up";
    if (part > show::kPartsInShow) return "end";
    return kNames[part - 1];
}

}  // namespace host
