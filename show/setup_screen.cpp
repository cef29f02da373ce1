/*
 * Shows a 320 x 400 picture in unchained mode with a port menu, fades it in, and fades it out
 * again before returning. runSetupScreen loads the picture and its palette into one block and
 * copies the pixels into the four planes. It then loops: each pass waits for retrace, rewrites the
 * CRTC centring value, relights the row of show.music.GusPort and reads one key. setSetupPalette
 * is the fade step, and each call waits one retrace. The lit row is changed in display memory, not
 * in the palette.
 */
#include "show/setup_screen.h"

#include "kernel/memory.h"
#include "kernel/unchained_mode.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "music/card_driver.h"

namespace show {

namespace {

// 0x1F70 paragraphs are 128,768 bytes: the 128,000-byte picture, one byte per pixel in rows of
// 320, then 768 bytes for the palette behind it.
constexpr uint16_t kSetupBufferParagraphs = 0x1F70;
constexpr uint32_t kSetupPictureOffset = layout::asset("SetupPicture").offset;
constexpr uint32_t kSetupPictureBytes = layout::asset("SetupPicture").length;  // 320 x 400
constexpr uint32_t kSetupPaletteOffset = layout::asset("SetupPalette").offset;
constexpr uint32_t kSetupPaletteBytes = layout::asset("SetupPalette").length;
constexpr int kPictureWidth = 320;
constexpr int kPlaneBytesPerRow = 80;
constexpr uint32_t kPlaneBytesPerPicture = 32'000;
constexpr uint16_t kFullFade = 64;

constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint8_t kCharEscape = 0x1B;
constexpr uint8_t kCharEnter = 0x0D;

constexpr uint16_t kGusPortStep = 0x10;
constexpr uint16_t kGusPortBelowMenu = 0x1F0;
constexpr uint16_t kGusPortAboveMenu = 0x280;

constexpr uint8_t kCrtcUnprotected = 0x0E;
constexpr uint8_t kCrtcProtected = 0x8E;
constexpr uint8_t kTextMode = 0x03;

// The low byte goes to the index port and the high byte to the data port after it, so one 16-bit
// write sets one register.
void writeIndexed(Show& show, uint16_t port, uint8_t index, uint8_t value) {
    show.machine.out16(port, static_cast<uint16_t>(index | (value << 8)));
}

// With interrupts off: wait while the retrace bit is set, then until it sets again.
void waitRetraceStart(Show& show) {
    auto& m = show.machine;
    // Interrupts stay off on return, and the caller turns them on after its register writes.
    m.cli();
    while (m.in8(kInputStatus1Port) & kVerticalRetraceBit) {}
    while (!(m.in8(kInputStatus1Port) & kVerticalRetraceBit)) {}
}

const uint8_t* setupPicture(Show& show, const SetupScreen& setup) { return show.machine.memory().ram(setup.SetupBuffer); }

void selectPlane(Show& show, int plane) {
    writeIndexed(show, kSequencerIndexPort, kSeqMapMask, static_cast<uint8_t>(1u << plane));
}

// This is a reference into the kernel's CRTC table, so Left and Right change the stored value that
// each menu pass writes to CRTC 04h.
uint8_t& centringValue(Show& show) { return show.kernel.UnchainedCrtcTable[kCrtcHorizontalRetraceStart]; }

// Fade-out, free the buffer, and on Escape leave in text mode.
void finishSetup(Show& show, SetupScreen& setup, bool escape) {
    // Levels 0 to 64 are 65 palette writes, one retrace each, ending black because no component of
    // 63 or less stays at 0 or above after subtracting 64.
    for (setup.SetupFadeLevel = 0; setup.SetupFadeLevel <= kFullFade; ++setup.SetupFadeLevel) setSetupPalette(show, setup);
    freeParagraphs(show, setup.SetupBuffer);
    if (escape) {
        show.machine.setVideoMode(kTextMode);
        show.machine.dos().terminate(0);
    }
}

}  // namespace

void setSetupPalette(Show& show, const SetupScreen& setup) {
    auto& m = show.machine;
    const uint8_t* palette = setupPicture(show, setup) + kSetupPictureBytes;
    m.out8(kDacWriteIndexPort, 0);
    for (uint32_t i = 0; i < kSetupPaletteBytes; ++i) {
        // A stored 40 gives 30 at level 10, and 0 at level 50 because the result falls below zero.
        const int value = palette[i] - setup.SetupFadeLevel;
        m.out8(kDacDataPort, static_cast<uint8_t>(value >= 0 && value <= 63 ? value : 0));
    }
    waitRetraceStart(show);
    m.sti();
}

void highlightPortRow(Show& show, const SetupScreen& setup, uint8_t bit) {
    auto& memory = show.machine.memory();
    const uint8_t* picture = setupPicture(show, setup);
    // The port's distance from kGusPortNoSound, counted in steps of 0x10, picks the row, and the
    // modulo keeps it within eight rows. For example, 0x30 above gives row 3, which starts at
    // pixel row 140 + 3 x 17 = 191.
    const int row = ((static_cast<uint16_t>(show.music.GusPort - kGusPortNoSound)) / kGusPortStep) % kSetupMenuRows;
    const uint32_t y0 = kSetupMenuTop + kSetupMenuRowHeight * row;
    for (int plane = 0; plane < 4; ++plane) {
        selectPlane(show, plane);
        for (uint32_t i = 0; i < kSetupMenuRowHeight * kPlaneBytesPerRow; ++i) {
            // Pixel x sits in plane x % 4 at byte x / 4, so byte i in this plane is picture byte
            // plane + 4i.
            const uint8_t pixel = picture[kPictureWidth * y0 + plane + 4 * i];
            // Only menu text colours change. 0x65 becomes 0x75 when the row is lit, and 0x75
            // becomes 0x65 when it is unlit.
            if (pixel < kSetupMenuFirstColour) continue;
            memory.write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(kPlaneBytesPerRow * y0 + i)),
                          static_cast<uint8_t>((pixel & ~kSetupRowLit) | bit));
        }
    }
}

void copySetupPlane(Show& show, const SetupScreen& setup, int plane) {
    auto& memory = show.machine.memory();
    const uint8_t* picture = setupPicture(show, setup);
    selectPlane(show, plane);
    for (uint32_t i = 0; i < kPlaneBytesPerPicture; ++i)
        memory.write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(i)), picture[plane + 4 * i]);
}

void runSetupScreen(Show& show) {
    auto& m = show.machine;
    SetupScreen setup;
    setup.SetupBuffer = allocParagraphs(show, kSetupBufferParagraphs);
    readAsset(show, kSetupPictureOffset, kSetupPictureBytes, setup.SetupBuffer);
    setUnchainedMode(show);
    m.in8(kInputStatus1Port);
    m.out8(kAttributePort, kAcOverscan);
    m.out8(kAttributePort, kSetupBorderColour);
    m.out8(kAttributePort, kPaletteAddressSource);
    writeIndexed(show, kCrtcIndexPort, kCrtcMaximumScanLine, 0x00);
    readAsset(show, kSetupPaletteOffset, kSetupPaletteBytes,
              static_cast<uint16_t>(setup.SetupBuffer + kSetupPictureBytes / 16));
    for (int plane = 0; plane < 4; ++plane) copySetupPlane(show, setup, plane);

    // At level 64 the screen stays black while the row is lit, and the loop then fades it in over
    // 65 calls.
    setup.SetupFadeLevel = kFullFade;
    highlightPortRow(show, setup, kSetupRowLit);
    while (true) {
        setSetupPalette(show, setup);
        if (setup.SetupFadeLevel == 0) break;
        --setup.SetupFadeLevel;
    }

    while (true) {
        waitRetraceStart(show);
        writeIndexed(show, kSequencerIndexPort, kSeqMemoryMode, kMemoryModeUnchained);
        // The protect bit in this register locks CRTC registers 0 to 7, so it is cleared around
        // the write to 04h.
        writeIndexed(show, kCrtcIndexPort, kCrtcVerticalRetraceEnd, kCrtcUnprotected);
        writeIndexed(show, kCrtcIndexPort, kCrtcHorizontalRetraceStart, centringValue(show));
        writeIndexed(show, kCrtcIndexPort, kCrtcVerticalRetraceEnd, kCrtcProtected);
        m.sti();
        highlightPortRow(show, setup, kSetupRowLit);

        setup.LastKey = m.readKey();
        auto& port = show.music.GusPort;
        if (setup.LastKey == kKeyUp) {
            // The row is unlit before the port changes, because highlightPortRow finds its row
            // from the port.
            highlightPortRow(show, setup, kSetupRowUnlit);
            port = static_cast<uint16_t>(port - kGusPortStep);
            if (port == kGusPortBelowMenu) port = kGusPortDetect;
        }
        if (setup.LastKey == kKeyDown) {
            highlightPortRow(show, setup, kSetupRowUnlit);
            port = static_cast<uint16_t>(port + kGusPortStep);
            if (port == kGusPortAboveMenu) port = kGusPortNoSound;
        }
        if (setup.LastKey == kKeyLeft && centringValue(show) != kCentringLeftmost) ++centringValue(show);
        if (setup.LastKey == kKeyRight && centringValue(show) != kCentringRightmost) --centringValue(show);
        // The arrow key codes have a zero low byte, so they never match Escape or Enter and end at
        // the continue.
        const uint8_t character = static_cast<uint8_t>(setup.LastKey);
        if (character == kCharEscape) finishSetup(show, setup, true);
        if (character != kCharEnter) continue;
        if (port == kGusPortNoSound) {
            disableSound(show);
            break;
        }
        if (port == kGusPortDetect) {
            // The next pass relights the row of whatever port detectCard leaves in GusPort.
            highlightPortRow(show, setup, kSetupRowUnlit);
            detectCard(show);
            continue;
        }
        break;
    }
    finishSetup(show, setup, false);
}

}  // namespace show
