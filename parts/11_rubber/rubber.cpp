// The rubber picture part: waits for the music, then plays the six keyframes and goes black.
#include "parts/11_rubber/rubber.h"

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/palette_fade.h"
#include "kernel/vga_ports.h"
#include "music/card_driver.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint8_t kRubberMode = 0x13;
constexpr uint8_t kTextMode = 0x03;
constexpr uint16_t kBlockParagraphs = 0x1000;
constexpr uint16_t kRubberOrder = 0x22;

}  // namespace

// At the first block DOS refuses (carry set), the program restores text mode, stops the frame
// clock, unhooks the keyboard and silences the card, then exits with kRubberFreeFailedExitCode.
// Blocks listed before it have already been freed.
void freeRubberBlocks(MusicContext& show, const std::array<uint16_t, 3>& blocks) {
    auto& m = show.machine;
    for (const uint16_t block : blocks) {
        if (!freeParagraphs(show, block).carry) continue;
        m.setVideoMode(kTextMode);
        stopFrameClock(show);
        unhookKeyboard(show);
        // Silence the card as every other way out does; the clock is stopped, so no tick interleaves.
        resetCard(show);
        // The '$' marks the end of the string for DOS's print-string call.
        m.dos().printString("memory allocation error!\r\n$");
        m.dos().terminate(kRubberFreeFailedExitCode);
    }
}

void runRubber(MusicContext& show) {
    auto& m = show.machine;
    m.setVideoMode(kRubberMode);
    const std::array<uint16_t, 3> blocks{allocParagraphs(show, kBlockParagraphs), allocParagraphs(show, kBlockParagraphs),
                                         allocParagraphs(show, kBlockParagraphs)};
    RubberState state;
    // Each block is 0x1000 paragraphs, 65,536 bytes, which holds the 256 x 256 texture, the 32,768
    // two-byte sine values, or the 256 x 256 stretch buffer.
    state.textureBuffer = m.memory().ram(blocks[0]);
    state.rubberSine = m.memory().ram(blocks[1]);
    state.stretchBuffer = m.memory().ram(blocks[2]);
    expandTexture(builtin::RubberTexture, state.textureBuffer);
    buildRubberSine(state.rubberSine);

    // The 768 palette bytes go out after a frame wait, starting at DAC entry 0.
    m.out8(kDacWriteIndexPort, 0);
    waitFrame(show);
    for (uint16_t i = 0; i < kDacPaletteBytes; ++i) m.out8(kDacDataPort, builtin::RubberPalette[i]);

    waitOrderPosition(show, kRubberOrder);

    state.StepsThisFrame = 1;
    bool firstPass = true;
    while (true) {
        // After the first pass, the frame counter tells how many frames the last one took, at
        // least 1. That many steps run, so the motion keeps time when frames are dropped.
        if (!firstPass) {
            const uint16_t elapsed = readFrameCounter(show);
            state.StepsThisFrame = elapsed == 0 ? 1 : elapsed;
        }
        firstPass = false;
        resetFrameCounter(show);
        const KeyframeStep step = stepKeyframesForFrame(state);
        if (step == KeyframeStep::Ended) break;
        if (step == KeyframeStep::Loaded) continue;  // the rest of this frame's steps are dropped
        stretchColumns(state);
        waitFrame(show);
        stretchRows(show, state);
    }

    // The picture goes black before the blocks are freed.
    blackenPalette(show);
    freeRubberBlocks(show, blocks);
}

}  // namespace show
