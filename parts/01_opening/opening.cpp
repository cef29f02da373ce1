/*
 * Shows the opening picture in mode 13h in step with the music. The picture is copied to video
 * memory at order 1 while the palette is black, and then the palette fades in over 64 frames. At
 * order 2 the four overlay pieces are stamped 70 frames apart. At the next pattern start,
 * smearWipe changes the CRTC line pitch partway down each frame before the palette is blackened
 * and the pitch restored.
 */
#include "parts/01_opening/opening.h"

#include <algorithm>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/palette_fade.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "machine/memory.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace opening {

namespace {

constexpr uint8_t kMode13 = 0x13;
constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kPictureBytes = layout::asset("OpeningPicture").length;
constexpr uint32_t kPictureOffset = layout::asset("OpeningPicture").offset;
constexpr uint32_t kOverlaySheetOffset = layout::asset("OpeningOverlaySheet").offset;
constexpr uint32_t kOverlaySheetBytes = layout::asset("OpeningOverlaySheet").length;
constexpr uint16_t kBlockParagraphs = 0x4000;
constexpr uint8_t kNormalLinePitch = 0x28;

void setCrtcOffset(MusicContext& show, uint8_t value) {
    show.machine.out16(kCrtcIndexPort, static_cast<uint16_t>(kCrtcOffset | (value << 8)));
}

// One displayed scan line: input status 1 bit 0 goes from blank to display and back to blank.
void countScanLines(MusicContext& show, uint16_t lines) {
    auto& m = show.machine;
    for (uint16_t i = 0; i < lines; ++i) {
        // Waits out any blank, then the displayed line, so each pass ends as the next blank
        // begins.
        while (m.in8(kInputStatus1Port) & kDisplayDisabledBit) {}
        while (!(m.in8(kInputStatus1Port) & kDisplayDisabledBit)) {}
    }
}

void waitFrames(MusicContext& show, int frames) {
    for (int i = 0; i < frames; ++i) waitFrame(show);
}

}  // namespace

void stampPiece(MusicContext& show, const uint8_t* sheet, int piece) {
    auto& memory = show.machine.memory();
    const OverlayPiece& p = kOverlayPieces[piece];
    for (uint16_t row = 0; row < kPieceRows; ++row)
        for (uint16_t column = 0; column < p.width; ++column) {
            const uint8_t colour = sheet[(p.sourceRow + row) * kScreenWidth + p.sourceColumn + column];
            // Colour 0 in the sheet is transparent and leaves the picture beneath.
            if (colour == 0) continue;
            // For piece 1, sheet column 153 of row 0 lands at screen row 53, column 110, offset 53
            // × 320 + 110 = 17070.
            const uint16_t offset = static_cast<uint16_t>((p.screenRow + row) * kScreenWidth + p.screenColumn + column);
            memory.write8(machine::linearAddress(kVideoSegment, offset), colour);
        }
}

void smearWipe(MusicContext& show) {
    // Each frame keeps the normal pitch for 328 − SmearDepth lines, then sets pitch 0 so every
    // later line repeats one row. The cut comes after 327 lines at depth 1 and after 1 line at
    // depth 327, so the smear climbs the screen.
    for (uint16_t SmearDepth = 1; SmearDepth <= kSmearFrames; ++SmearDepth) {
        waitFrame(show);
        setCrtcOffset(show, kNormalLinePitch);
        countScanLines(show, static_cast<uint16_t>(kSmearCountedLines - SmearDepth));
        // From the next character row on the row address stands still: the cut.
        setCrtcOffset(show, 0);
        countScanLines(show, SmearDepth);
    }
}

}  // namespace opening

void runOpening(MusicContext& show) {
    using namespace opening;
    auto& m = show.machine;
    auto& memory = m.memory();

    const uint16_t pictureBlock = allocParagraphs(show, kBlockParagraphs);
    readAsset(show, kPictureOffset, kPictureBytes, pictureBlock);
    m.setVideoMode(kMode13);
    blackenPalette(show);

    // The copy waits for order 1 and the palette is still black, so the picture appears only
    // through the fade.
    waitOrderPosition(show, 1);
    const uint8_t* picture = memory.ram(pictureBlock);
    for (uint16_t i = 0; i < kPictureBytes; ++i) memory.write8(machine::linearAddress(kVideoSegment, i), picture[i]);
    freeParagraphs(show, pictureBlock);

    const uint16_t sheetBlock = allocParagraphs(show, kBlockParagraphs);
    readAsset(show, kOverlaySheetOffset, kOverlaySheetBytes, sheetBlock);

    FadeState fade;
    std::copy(builtin::OpeningPalette, builtin::OpeningPalette + 768, fade.FadeTargetPalette.begin());
    for (int step = 0; step < kFadeSteps; ++step) {
        waitFrame(show);
        paletteFadeInStep(show, fade.FadeTargetPalette.data(), fade.FadeWorkPalette);
    }

    waitOrderPosition(show, 2);
    const uint8_t* sheet = memory.ram(sheetBlock);
    for (int piece = 0; piece < static_cast<int>(kOverlayPieces.size()); ++piece) {
        if (piece > 0) waitFrames(show, kFramesBetweenPieces);
        stampPiece(show, sheet, piece);
    }
    freeParagraphs(show, sheetBlock);

    waitPatternStart(show);
    smearWipe(show);

    blackenPalette(show);
    // The wipe leaves the pitch at 0, so the normal pitch is set back for what follows.
    setCrtcOffset(show, kNormalLinePitch);
}

}  // namespace show
