#pragma once
// The whole show's state in one object: the kernel's and the music's through MusicContext, and
// which part runs. The host makes one per run; two can run side by side.
#include <cstdint>

#include "music/music_context.h"

namespace show {

struct Show : MusicContext {
    using MusicContext::MusicContext;

    // 0 before the first part, 1 to 12 while that part runs, 13 after; for traces and progress.
    uint8_t currentPart = 0;
};

}  // namespace show
