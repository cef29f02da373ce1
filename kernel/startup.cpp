/*
 * Runs the program from start to end. It finds the sound port in the environment, sets the video
 * mode, loads the music module, installs the keyboard and frame clock handlers and runs
 * PartSequence in order, then shuts down. Escape is acted on only between parts.
 */
#include "kernel/startup.h"

#include <array>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/setup_screen.h"
#include "kernel/unchained_mode.h"
#include "music/card_driver.h"
#include "music/module_loader.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint8_t kTextMode = 0x03;
constexpr uint16_t kPspEnvironmentWord = 0x2C;

using PartEntry = void (*)(Show&);
constexpr std::array<PartEntry, kPartsInShow> PartSequence{
    runOpening, runTunnel,     runTallPicture, runFireworks, runFullPicture, runTrail,
    runCaption, runTextPlasma, runScroller,    runWaves,     runRubber,      runClosing,
};

uint16_t openAssetFile(Show& show) { return show.machine.dos().open(kAssetFileName, 0).ax; }

}  // namespace

void scanEnvironment(Show& show) {
    static constexpr char kVariable[] = "ULTRASND=";
    constexpr uint32_t kVariableLength = sizeof(kVariable) - 1;
    auto& memory = show.machine.memory();
    const uint16_t pspSegment = show.machine.dos().pspSegment();
    const uint16_t environment = memory.read16(machine::linearAddress(pspSegment, kPspEnvironmentWord));
    const uint32_t base = machine::linearAddress(environment, 0);
    auto byteAt = [&](uint32_t p) { return memory.read8(base + p); };

    uint32_t p = 0;
    while (true) {
        bool match = true;
        for (uint32_t i = 0; i < kVariableLength && match; ++i) match = byteAt(p + i) == kVariable[i];
        if (match) {
            // Byte p+9 is the value's first character, so p+10 is its second: ULTRASND=240 gives
            // (4 << 4) | 200h = 240h.
            const uint8_t c = byteAt(p + 10);
            show.kernel.GusPort = static_cast<uint16_t>(0x200 | static_cast<uint8_t>((c - 0x30) << 4));
            return;
        }
        if (byteAt(p) != 0) {
            ++p;
            continue;
        }
        ++p;
        // A zero ends one string; a byte of 1Fh or less right after it ends the block, and the
        // scan stops with GusPort unchanged.
        if (byteAt(p) <= 0x1F) return;
    }
}

void runShow(Show& show) {
    auto& m = show.machine;
    show.music.TickStep = kTickStep;
    scanEnvironment(show);
    setUnchainedMode(show);
    show.kernel.AssetFileHandle = openAssetFile(show);
    runSetupScreen(show);
    resetCard(show);
    m.dos().seek(show.kernel.AssetFileHandle, 0, static_cast<int32_t>(kModuleOffset));
    loadModule(show, show.kernel.AssetFileHandle);
    // The asset file is opened again after the module is loaded, and this second handle is the one
    // the parts and shutdown use.
    show.kernel.AssetFileHandle = openAssetFile(show);
    hookKeyboard(show);
    startFrameClock(show);
    for (size_t i = 0; i < PartSequence.size(); ++i) {
        betweenParts(show, PartSequence[i]);
    }
    show.currentPart = kPartsInShow + 1;
    shutDown(show);
}

void betweenParts(Show& show, PartEntry part) {
    // Display start and colour select return to zero, applied by the next frame interrupt, so each
    // part starts from display start 0.
    setDisplayStart(show, 0);
    setColourSelect(show, 0);
    if (show.kernel.EscapeFlag == 1) escapeFadeOut(show);
    ++show.currentPart;
    part(show);
}

void escapeFadeOut(Show& show) {
    while (true) {
        waitFrame(show);
        // Volume falls by one per frame, and the program ends at the frame where it is found at
        // zero: from 3 it ends on the fourth frame.
        if (show.music.MasterVolume == 0) shutDown(show);
        --show.music.MasterVolume;
    }
}

// Unlike restoreMachine, it unhooks and stops unconditionally and resets the card directly instead
// of through onShutDown.
void shutDown(Show& show) {
    auto& m = show.machine;
    unhookKeyboard(show);
    // The frame clock stops before the reset, so no player tick can touch the card during it
    // or start a note after it.
    stopFrameClock(show);
    resetCard(show);
    m.dos().close(show.kernel.AssetFileHandle);
    m.setVideoMode(kTextMode);
    m.dos().terminate(0);
}

}  // namespace show
