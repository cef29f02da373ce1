/*
 * Loads the 400-line picture into conventional memory, spreads it over the four planes of
 * unchained mode with scan doubling off, and frees the block. From order 6 of the music it fades
 * the palette in over 64 frames with paletteFadeInStep. It holds until order 7, and until row
 * offset 30h if the wait returns on order 7 itself. It then fades out by lowering every component
 * one unit a frame, and blackens the DAC.
 */
#include "parts/03_tall_picture/tall_picture.h"

#include <algorithm>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/palette_fade.h"
#include "kernel/unchained_mode.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "machine/memory.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace tall_picture {

namespace {

constexpr uint32_t kPicture400Offset = layout::asset("Picture400").offset;
constexpr uint32_t kPicture400Bytes = layout::asset("Picture400").length;
constexpr uint16_t kPicture400Paragraphs = 0x11F8;
constexpr uint16_t kBytesPerLine = 80;  // per plane
constexpr uint16_t kPlaneBytes = kPicture400Bytes / 4;
constexpr uint16_t kHoldEndRowOffset = 0x30;  // row 16

}  // namespace

// Streams all 768 components from DAC entry 0; a component of 40 becomes 30 at amount 10 and 0 at
// amount 50.
void writeLoweredPalette(MusicContext& show, uint8_t amount) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (int i = 0; i < 768; ++i) {
        const uint8_t component = builtin::Picture400Palette[i];
        m.out8(kDacDataPort, component > amount ? static_cast<uint8_t>(component - amount) : 0);
    }
}

}  // namespace tall_picture

void runTallPicture(MusicContext& show) {
    using namespace tall_picture;
    auto& m = show.machine;
    auto& memory = m.memory();

    const uint16_t block = allocParagraphs(show, kPicture400Paragraphs);
    readAsset(show, kPicture400Offset, kPicture400Bytes, block);
    setUnchainedMode(show);
    m.out16(kCrtcIndexPort, kCrtcMaximumScanLine);  // scan doubling off: 400 lines of their own

    const uint8_t* picture = memory.ram(block);
    for (uint8_t plane = 0; plane < 4; ++plane) {
        m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | ((1u << plane) << 8)));
        for (uint16_t i = 0; i < kPlaneBytes; ++i)
            memory.write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(kFirstPictureLine * kBytesPerLine + i)),
                          picture[i * 4 + plane]);
    }
    freeParagraphs(show, block);

    waitOrderPosition(show, 6);
    FadeState fade;
    std::copy(builtin::Picture400Palette, builtin::Picture400Palette + 768, fade.FadeTargetPalette.begin());
    for (int step = 0; step < kFadeSteps; ++step) {
        waitFrame(show);
        paletteFadeInStep(show, fade.FadeTargetPalette.data(), fade.FadeWorkPalette);
    }

    const uint16_t order = waitOrderPosition(show, 7);
    // If order 7 is already past, the hold ends at once.
    if (order == 7)
        waitRowOffset(show, kHoldEndRowOffset);

    // Amounts run from 0 to 63, so the first frame still shows the full palette.
    for (int n = kFadeSteps; n >= 1; --n) {
        waitFrame(show);
        writeLoweredPalette(show, static_cast<uint8_t>(kFadeSteps - n));
    }
    blackenPalette(show);
}

}  // namespace show
