/*
 * Loads the full-screen picture, switches to mode 13h and sets an all-black palette before copying
 * the picture into video memory, so nothing shows yet. From order 10 of the music it fades in over
 * 64 frames, holds for 490 frames, fades out over 64 and waits 70 more on black.
 */
#include "parts/05_full_picture/full_picture.h"

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "machine/memory.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint32_t kFullPictureOffset = layout::asset("FullPicture").offset;
constexpr uint32_t kFullPictureBytes = layout::asset("FullPicture").length;
// The part asks for 256 KB although the picture needs 64,000 bytes; that much must be free.
constexpr uint16_t kBlockParagraphs = 0x4000;
constexpr uint8_t kMode13 = 0x13;
constexpr uint16_t kCueOrder = 10;

void waitFrames(MusicContext& show, int frames) {
    for (int i = 0; i < frames; ++i) waitFrame(show);
}

}  // namespace

namespace full_picture {

// Each component picks row value, column step of ScaleTable at value x 64 + step; 63 at step 32
// gives about 32, and step 0 gives 0. Components must stay within 0 to 63 to index inside the
// 4,096 bytes.
void scalePalette(FullPicturePaletteBytes& fadedPalette, uint8_t step) {
    for (size_t i = 0; i < fadedPalette.size(); ++i)
        fadedPalette[i] = builtin::ScaleTable[builtin::FullPicturePalette[i] * kScaleSteps + step];
}

void loadFadedPalette(MusicContext& show, const FullPicturePaletteBytes& fadedPalette) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (uint8_t component : fadedPalette) m.out8(kDacDataPort, component);
}

}  // namespace full_picture

void runFullPicture(MusicContext& show) {
    using full_picture::kFramesPerWait;
    using full_picture::kHoldWaits;
    using full_picture::loadFadedPalette;
    using full_picture::scalePalette;
    auto& m = show.machine;
    FullPicturePaletteBytes fadedPalette{};

    const uint16_t block = allocParagraphs(show, kBlockParagraphs);
    readAsset(show, kFullPictureOffset, kFullPictureBytes, block);
    m.setVideoMode(kMode13);
    scalePalette(fadedPalette, 0);
    loadFadedPalette(show, fadedPalette);

    // Placed behind the black palette, so it appears only with the fade.
    const uint8_t* picture = m.memory().ram(block);
    for (uint32_t k = 0; k < kFullPictureBytes; ++k)
        m.memory().write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(k)), picture[k]);
    freeParagraphs(show, block);

    waitOrderPosition(show, kCueOrder);

    // The palette is scaled before the frame wait, so only the DAC writes fall after it.
    for (int step = 0; step < kScaleSteps; ++step) {
        scalePalette(fadedPalette, static_cast<uint8_t>(step));
        waitFrame(show);
        loadFadedPalette(show, fadedPalette);
    }
    waitFrames(show, kHoldWaits * kFramesPerWait);
    // Runs steps 63 down to 0, so the last write is all black.
    for (int step = kScaleSteps - 1; step >= 0; --step) {
        scalePalette(fadedPalette, static_cast<uint8_t>(step));
        waitFrame(show);
        loadFadedPalette(show, fadedPalette);
    }
    waitFrames(show, kFramesPerWait);
}

}  // namespace show
