#pragma once
// Entries of the twelve parts, in show order. Each returns when its part is over.
#include "music/music_context.h"

namespace show {

void runOpening(MusicContext& show);
void runTunnel(MusicContext& show);
void runTallPicture(MusicContext& show);
void runFireworks(MusicContext& show);
void runFullPicture(MusicContext& show);
void runTrail(MusicContext& show);
void runCaption(MusicContext& show);
void runTextPlasma(MusicContext& show);
void runScroller(MusicContext& show);
void runWaves(MusicContext& show);
void runRubber(MusicContext& show);
void runClosing(MusicContext& show);

}  // namespace show
