/*
 * Shows a 320 x 31 picture band in mode 13h as a mosaic that sharpens while the palette fades in,
 * then holds it sharp and fades it out on a music cue. runCaption sets the timing and calls
 * drawMosaic once a frame. Each call samples the picture through the carry pattern of mosaicStep
 * and moves the shared scale one step down. The 192 fade-in frames therefore take the scale from
 * 200 to exactly 8.
 */
#include "parts/07_caption/caption.h"

#include "kernel/frame_clock.h"
#include "kernel/palette_fade.h"
#include "kernel/vga_ports.h"
#include "machine/memory.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint8_t kMode13 = 0x13;
constexpr uint32_t kMosaicNumerator = 524'288;  // 8 x 65,536: scale 8 steps by a whole 65,536
constexpr uint16_t kAccumulatorStart = 0x8000;
constexpr uint16_t kFadeInOrder = 15;
constexpr uint16_t kFadeOutOrder = 16;
constexpr uint16_t kFadeOutRowOffset = 0x90;  // row 48

// True when a 16-bit accumulator carried out on adding `step`.
bool addCarries(uint16_t& accumulator, uint16_t step) {
    const uint32_t sum = static_cast<uint32_t>(accumulator) + step;
    accumulator = static_cast<uint16_t>(sum);
    return sum > 0xFFFF;
}

}  // namespace

uint16_t mosaicStep(int16_t scale) {
    // Example: scale 200 gives 524,288 / 200 = 2,621, and 0 - 2,621 leaves 62,915. That step
    // carries unless the accumulator is below 2,621, so a new sample comes about every 25 pixels.
    // Scale 8 gives 65,536, whose low 16 bits are 0.
    const uint32_t quotient = kMosaicNumerator / static_cast<uint32_t>(static_cast<uint16_t>(scale));
    return static_cast<uint16_t>(0u - quotient);
}

void drawMosaic(MusicContext& show, CaptionState& state) {
    auto& memory = show.machine.memory();
    const uint16_t step = mosaicStep(state.MosaicScale);
    // Starting at half range puts the first sample halfway into a block. At scale 200 the first
    // no-carry add is at column 12, so columns 0 to 11 show the starting held colour 0.
    uint16_t rowAccumulator = kAccumulatorStart;
    int sourceRow = 0;
    for (int r = 0; r < kCaptionRows; ++r) {
        uint16_t columnAccumulator = kAccumulatorStart;
        uint8_t held = 0;
        const uint8_t* source = builtin::CaptionPicture + sourceRow * kCaptionWidth;
        const uint32_t screenRow = machine::linearAddress(kVideoSegment, 0) + (kCaptionBandTop + r) * kCaptionWidth;
        for (int c = 0; c < kCaptionWidth; ++c) {
            if (!addCarries(columnAccumulator, step)) held = source[c];
            memory.write8(screenRow + c, held);
        }
        // The next screen row moves to source row r + 1 only on a no-carry add, so rows repeat in
        // step with columns and the blocks stay square.
        if (!addCarries(rowAccumulator, step)) sourceRow = r + 1;
    }
    if (state.MosaicScale > kMosaicFullDetail) --state.MosaicScale;
}

void runCaption(MusicContext& show) {
    CaptionState state;
    show.machine.setVideoMode(kMode13);
    blackenPalette(show);

    waitOrderPosition(show, kFadeInOrder);

    for (int step = 0; step < kCaptionFadeSteps; ++step) {
        for (int frame = 0; frame < kCaptionFramesPerFadeStep; ++frame) {
            drawMosaic(show, state);
            waitFrame(show);
        }
        paletteFadeInStep(show, builtin::CaptionPalette, state.FadeWorkPalette);
    }
    for (int frame = 0; frame < kCaptionSharpHoldFrames; ++frame) {
        drawMosaic(show, state);
        waitFrame(show);
    }

    // The music must be exactly at order 16 for the row 48 wait; any other returned order starts
    // the fade out at once.
    const uint16_t order = waitOrderPosition(show, kFadeOutOrder);
    if (order == kFadeOutOrder)
        waitRowOffset(show, kFadeOutRowOffset);

    for (int step = 0; step < kCaptionFadeSteps; ++step) {
        waitFrame(show);
        paletteFadeOutStep(show);
    }
    blackenPalette(show);
}

}  // namespace show
