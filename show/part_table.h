#pragma once
// The twelve parts in show order: what runShow calls, and the names the window title, the
// progress line and the timeline tool show.
#include <array>
#include <cstdint>
#include <string_view>

#include "parts/parts.h"

namespace show {

constexpr uint8_t kPartsInShow = 12;

struct PartEntry {
    std::string_view name;
    void (*run)(MusicContext& show);
};

constexpr std::array<PartEntry, kPartsInShow> PartSequence{{
    {"opening picture", runOpening},
    {"particle tunnel", runTunnel},
    {"400-line picture", runTallPicture},
    {"firework bursts", runFireworks},
    {"full-screen picture", runFullPicture},
    {"shape trail", runTrail},
    {"caption mosaic", runCaption},
    {"text-mode plasma", runTextPlasma},
    {"wave scroller", runScroller},
    {"grey picture and woven waves", runWaves},
    {"rubber picture", runRubber},
    {"closing text", runClosing},
}};

}  // namespace show
