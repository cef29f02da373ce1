#pragma once
// The kernel's context with the music's state added: what the music and the parts work on.
#include "kernel/kernel_context.h"
#include "music/music_state.h"

namespace show {

struct MusicContext : KernelContext {
    using KernelContext::KernelContext;

    MusicState music;
};

}  // namespace show
