/*
 * Starts the program and then runs the twelve parts in show order. Music hooks, the environment
 * scan and unchained mode come first, then the port menu, the card reset and the module load, then
 * the keyboard hook and the frame clock. betweenParts resets the display start and colour select
 * before each part. Once EscapeFlag is 1, betweenParts turns into a volume fade that ends the
 * program instead of starting the next part.
 */
#include "show/run_show.h"

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/shutdown.h"
#include "kernel/unchained_mode.h"
#include "layout/asset_layout.h"
#include "music/card_driver.h"
#include "music/module_loader.h"
#include "music/player.h"
#include "show/part_table.h"
#include "show/setup_screen.h"

namespace show {

namespace {

// Mode 0 opens the file for reading, and the handle is the AX value the DOS call returns.
uint16_t openAssetFile(Show& show) { return show.machine.dos().open(kAssetFileName, 0).ax; }

}  // namespace

void runShow(Show& show) {
    auto& m = show.machine;
    installMusicHooks(show);
    show.music.TickStep = kTickStep;
    scanEnvironment(show);
    setUnchainedMode(show);
    show.kernel.AssetFileHandle = openAssetFile(show);
    runSetupScreen(show);
    resetCard(show);
    m.dos().seek(show.kernel.AssetFileHandle, 0, static_cast<int32_t>(layout::kModuleOffset));
    loadModule(show, show.kernel.AssetFileHandle);
    show.kernel.AssetFileHandle = openAssetFile(show);
    hookKeyboard(show);
    startFrameClock(show);
    for (const PartEntry& part : PartSequence) betweenParts(show, part.run);
    show.currentPart = kPartsInShow + 1;
    shutDown(show);
}

void betweenParts(Show& show, void (*part)(MusicContext&)) {
    setDisplayStart(show, 0);
    setColourSelect(show, 0);
    if (show.kernel.EscapeFlag == 1) escapeFadeOut(show);
    ++show.currentPart;
    part(show);
}

void escapeFadeOut(Show& show) {
    while (true) {
        waitFrame(show);
        // The volume falls one step per frame, so from 64 the program runs 64 more frames before
        // shutDown.
        if (show.music.MasterVolume == 0) shutDown(show);
        --show.music.MasterVolume;
    }
}

}  // namespace show
