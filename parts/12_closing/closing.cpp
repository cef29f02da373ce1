// The closing text part: the last part of the show, which keeps its memory because the program
// ends right after it.
#include "parts/12_closing/closing.h"

#include <algorithm>
#include <cstring>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "parts/parts.h"

namespace show {

namespace {

// The layout table fixes each asset's place in the data file at compile time; each length must fit
// its block below, counted in 16-byte paragraphs.
constexpr uint32_t kClosingPictureOffset = layout::asset("ClosingPicture").offset;
constexpr uint16_t kClosingPictureBytes = layout::asset("ClosingPicture").length;
constexpr uint32_t kLineCurveOffset = layout::asset("LineCurve").offset;
constexpr uint16_t kLineCurveBytes = layout::asset("LineCurve").length;
constexpr uint32_t kClosingFontOffset = layout::asset("ClosingFont").offset;
constexpr uint16_t kClosingFontBytes = layout::asset("ClosingFont").length;
constexpr uint32_t kStarListOffset = layout::asset("StarList").offset;
constexpr uint16_t kStarListBytes = layout::asset("StarList").length;

// In bytes the blocks are 16,384 for the 16,000-byte picture, 512 for the 256-step curve and 4,096
// for 64 glyphs. The star block is 2,560, for the star list and both erase lists, and the text
// block is 10,240 for eight 1,280-byte lines.
constexpr uint16_t kPictureParagraphs = 0x400;
constexpr uint16_t kCurveParagraphs = 0x20;
constexpr uint16_t kFontParagraphs = 0x100;
constexpr uint16_t kStarParagraphs = 0xA0;
constexpr uint16_t kTextBlockParagraphs = 0x280;
constexpr uint16_t kEraseListEntries = 512;

constexpr uint8_t kClosingMode = 0x0D;
// The picture is in plane 0, the back and front dots in planes 1 and 2, and the text in plane 3. A
// pixel's four plane bits pick one of the 16 colours in ClosingColours.
constexpr uint8_t kPicturePlane = 0x01;
constexpr uint8_t kBothDotPlanes = 0x06;
constexpr uint8_t kTextPlane = 0x08;

constexpr uint16_t kHalfBytes = 0x8000;      // one page's half of each plane
constexpr uint16_t kVisibleStart = 0x4000;   // the screen starts this far into its half
// A 16-bit pixel number divided by 8 is at most 0x1FFF, so each dot's first copy lies in the first
// 8,192 bytes of the visible area. The second copy, 0x2000 further on, lets the pair cover the
// 16,000-byte screen.
constexpr uint16_t kDotCopyDistance = 0x2000;
constexpr uint16_t kDotAreaMask = 0x3FFF;
constexpr uint16_t kLineRowOffset = 24;      // 16,384 bytes are 409 rows and 24 bytes
constexpr uint16_t kBytesPerRow = 40;
// Line j rests on base row 328 - 40j, so j = 0 is the bottom line at 328 and j = 7 is the top line
// at 48.
constexpr int16_t kBottomLineBase = 328;
constexpr int16_t kLinePitchRows = 40;
constexpr int32_t kLineDelayFrames = 55;
constexpr uint16_t kLastWipeColumn = 39;
constexpr int32_t kLastCurveStep = 255;
constexpr uint16_t kGlyphBytes = 64;
// These are subtracted from StarOffsets every frame, so the dots drift towards lower addresses at
// 1/8 to 4/8 of a pixel per frame.
constexpr std::array<int32_t, 4> kStarSpeeds{1, 3, 2, 4};  // A, B, C, D

void writeVideo(MusicContext& show, uint16_t offset, uint8_t value) {
    show.machine.memory().write8(machine::linearAddress(kVideoSegment, offset), value);
}

void setMapMask(MusicContext& show, uint8_t planes) {
    show.machine.out8(kSequencerIndexPort, kSeqMapMask);
    show.machine.out8(kSequencerIndexPort + 1, planes);
}

void setReadMap(MusicContext& show, uint8_t plane) {
    show.machine.out8(kGraphicsIndexPort, kGcReadMapSelect);
    show.machine.out8(kGraphicsIndexPort + 1, plane);
}

uint16_t word(const uint8_t* bytes, size_t index) {
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

void putWord(uint8_t* bytes, size_t index, uint16_t value) {
    bytes[2 * index] = static_cast<uint8_t>(value);
    bytes[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

// The read comes from the plane the read map selects. drawDots points the read map at the plane it
// writes, so dots already in the byte survive the OR.
void orDotByte(MusicContext& show, uint16_t offset, uint8_t mask) {
    auto& memory = show.machine.memory();
    const uint32_t address = machine::linearAddress(kVideoSegment, offset);
    memory.write8(address, static_cast<uint8_t>(memory.read8(address) | mask));
}

// One dot layer: 256 dots, even ones at offset `even`, odd ones at `odd`, two copies each.
void drawDots(MusicContext& show, ClosingState& state, uint8_t plane, int32_t even, int32_t odd, uint16_t visible,
              uint8_t* eraseList) {
    setMapMask(show, static_cast<uint8_t>(1u << plane));
    setReadMap(show, plane);
    for (uint16_t k = 0; k < 256; ++k) {
        const int32_t offset = (k % 2 == 0) ? even : odd;
        // The shift drops the eighths, and the sum wraps in 16 bits, so dots cycle through their
        // area. For example, star 100 with offset -16 lands on pixel 98, which is byte 12 with
        // mask 0x20.
        const auto pixel = static_cast<uint16_t>(word(state.starList, k) + (offset >> 3));
        const uint16_t byte = pixel / 8;
        const auto mask = static_cast<uint8_t>(0x80 >> (pixel % 8));
        orDotByte(show, static_cast<uint16_t>(visible + byte), mask);
        orDotByte(show, static_cast<uint16_t>(visible + ((byte + kDotCopyDistance) & kDotAreaMask)), mask);
        // Only the first copy's byte is stored, because the erase pass derives the second copy's
        // offset from it the same way.
        putWord(eraseList, k, byte);
    }
}

void setUpLayerScreen(MusicContext& show) {
    auto& m = show.machine;
    m.setVideoMode(kClosingMode);
    // Writing 0 shows each row of display memory on one scan line; the line rows and the visible
    // start assume 400 screen rows.
    m.out8(kCrtcIndexPort, kCrtcMaximumScanLine);
    m.out8(kCrtcIndexPort + 1, 0x00);
    // The frame clock writes the colour select too: keep it off the attribute flip-flop.
    m.cli();
    // This read makes the attribute port expect an index. Each pair then sets palette register i
    // to i, so the plane bits reach the DAC unchanged.
    m.in8(kInputStatus1Port);
    for (uint8_t i = 0; i < 16; ++i) {
        m.out8(kAttributePort, i);
        m.out8(kAttributePort, i);
    }
    // Until the palette address source bit is written back with an index, the display stays blank.
    m.out8(kAttributePort, kPaletteAddressSource);
    m.sti();
}

}  // namespace

// Each call is one frame of the fade, scaling components by level/64, so a component of 36 at
// level 32 is written as 18. A full fade in or out takes 64 calls.
void closingFadeStep(MusicContext& show, ClosingState& state) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (const uint8_t v : ClosingColours) m.out8(kDacDataPort, static_cast<uint8_t>(v * state.ClosingFadeLevel / 64));
    if (!state.ClosingFadeOut) {
        if (state.ClosingFadeLevel != kClosingFullLevel) ++state.ClosingFadeLevel;
    } else if (state.ClosingFadeLevel != 0) {
        --state.ClosingFadeLevel;
    }
}

// A glyph is 16 pixels by 32 rows, and its two bytes per row go to bytes 2n and 2n + 1 of the
// 40-byte row, so 20 characters fill the row. TextPosition advances 160 per block and is never
// reset.
void renderTextBlock(ClosingState& state) {
    for (uint16_t l = 0; l < kClosingPageLines; ++l) {
        uint8_t* line = state.textBlockBuffer + l * kClosingLineBytes;
        for (uint16_t n = 0; n < kClosingLineChars; ++n) {
            const uint8_t* glyph = state.font + closingGlyphOf(ClosingText[state.TextPosition + n]) * kGlyphBytes;
            for (uint16_t r = 0; r < 32; ++r) {
                line[kBytesPerRow * r + 2 * n] = glyph[2 * r];
                line[kBytesPerRow * r + 2 * n + 1] = glyph[2 * r + 1];
            }
        }
        state.TextPosition = static_cast<uint16_t>(state.TextPosition + kClosingLineChars);
    }
}

void placeTextLine(MusicContext& show, const ClosingState& state, const uint8_t* line, int32_t step, int16_t baseRow) {
    step = std::clamp(step, int32_t{0}, kLastCurveStep);
    // At step 0 the curve gives a negative row for every base, so a line whose step clamps to 0 is
    // skipped by the check below.
    const auto row = static_cast<int16_t>(word(state.lineCurve, static_cast<size_t>(step)) + baseRow);
    if (row < 0) return;
    // Row 409 plus the 24-byte offset is 0x4000, the visible start, so a line shows on screen row
    // (row - 409). The sum is cut to 16 bits.
    const auto start = static_cast<uint16_t>(kHalfBytes * state.ClosingPage + kBytesPerRow * row + kLineRowOffset);
    auto& memory = show.machine.memory();
    const uint32_t address = machine::linearAddress(kVideoSegment, start);
    // For example, a start of 0xFC00 plus 1,280 passes 0x10000. The byte loop's 16-bit offsets
    // then put the last 256 bytes at offsets 0 to 0xFF.
    if (start + kClosingLineBytes > 0x10000) {  // the line wraps within the segment
        for (uint16_t i = 0; i < kClosingLineBytes; ++i)
            writeVideo(show, static_cast<uint16_t>(start + i), line ? line[i] : 0);
    } else if (line) {
        memory.writeBlock(address, line, kClosingLineBytes);
    } else {
        memory.fillBlock(address, 0, kClosingLineBytes);
    }
}

void wipeTextBlock(uint8_t* textBlockBuffer, uint16_t blockCounter) {
    // w counts frames since the wipe began and is held at 39. At counter 1000, even rows lose byte
    // 0 and odd rows lose byte 39. By counter 1039, every byte of all 256 buffer rows is zero.
    const uint16_t w = std::min<uint16_t>(static_cast<uint16_t>(blockCounter - kClosingWipeStart), kLastWipeColumn);
    for (uint16_t row = 0; row < kClosingPageLines * 32; ++row)
        textBlockBuffer[kBytesPerRow * row + (row % 2 == 0 ? w : kLastWipeColumn - w)] = 0;
}

void runClosing(MusicContext& show) {
    auto& m = show.machine;
    const uint16_t pictureBlock = allocParagraphs(show, kPictureParagraphs);
    const uint16_t curveBlock = allocParagraphs(show, kCurveParagraphs);
    const uint16_t fontBlock = allocParagraphs(show, kFontParagraphs);
    const uint16_t starBlock = allocParagraphs(show, kStarParagraphs);
    const uint16_t textBlock = allocParagraphs(show, kTextBlockParagraphs);
    readAsset(show, kClosingPictureOffset, kClosingPictureBytes, pictureBlock);
    readAsset(show, kLineCurveOffset, kLineCurveBytes, curveBlock);
    readAsset(show, kClosingFontOffset, kClosingFontBytes, fontBlock);
    // Zeroing the whole block also zeroes both erase lists, so each page's first erase clears only
    // offset 0 and its copy.
    std::memset(m.memory().ram(starBlock), 0, kStarParagraphs * 16);
    readAsset(show, kStarListOffset, kStarListBytes, starBlock);

    ClosingState state;
    state.lineCurve = m.memory().ram(curveBlock);
    state.font = m.memory().ram(fontBlock);
    state.starList = m.memory().ram(starBlock);
    // With a 512-byte star list, the two 1,024-byte erase lists fill the rest of the 2,560-byte
    // block.
    state.starEraseLists = m.memory().ram(starBlock) + kStarListBytes;
    state.textBlockBuffer = m.memory().ram(textBlock);

    setUpLayerScreen(show);
    // Level 0 gives an all-black palette while the picture is copied; the loop then raises the
    // level one step per frame.
    state.ClosingFadeLevel = 0;
    closingFadeStep(show, state);
    setMapMask(show, kPicturePlane);
    const uint8_t* picture = m.memory().ram(pictureBlock);
    // The picture goes to plane 0 of both pages, and no later write enables plane 0, so drawing
    // and erasing text and dots never touch it.
    for (uint16_t i = 0; i < kClosingPictureBytes; ++i) {
        writeVideo(show, static_cast<uint16_t>(kVisibleStart + i), picture[i]);
        writeVideo(show, static_cast<uint16_t>(kHalfBytes + kVisibleStart + i), picture[i]);
    }

    while (true) {
        for (size_t i = 0; i < state.StarOffsets.size(); ++i) state.StarOffsets[i] -= kStarSpeeds[i];
        // The page drawn last frame is shown, and then ClosingPage flips so this frame draws into
        // the hidden half. Each page has its own erase list, because its contents were drawn two
        // frames ago.
        setDisplayStart(show, static_cast<uint16_t>(kVisibleStart + kHalfBytes * state.ClosingPage));
        closingFadeStep(show, state);
        state.ClosingPage = static_cast<uint16_t>(1 - state.ClosingPage);
        waitFrame(show);
        const auto visible = static_cast<uint16_t>(kVisibleStart + kHalfBytes * state.ClosingPage);
        uint8_t* eraseList = state.starEraseLists + state.ClosingPage * 2 * kEraseListEntries;

        // The erase clears whole bytes in both dot planes, so every byte is erased before either
        // layer is drawn; otherwise it could remove dots just drawn into the same bytes.
        setMapMask(show, kBothDotPlanes);
        for (uint16_t i = 0; i < kEraseListEntries; ++i) {
            const uint16_t o = word(eraseList, i);
            writeVideo(show, static_cast<uint16_t>(visible + o), 0);
            writeVideo(show, static_cast<uint16_t>(visible + ((o + kDotCopyDistance) & kDotAreaMask)), 0);
        }
        const auto& [a, b, c, d] = state.StarOffsets;
        // Plane 1 uses offsets A and B and erase entries 0 to 255; plane 2 uses C and D and
        // entries 256 to 511.
        drawDots(show, state, 1, a, b, visible, eraseList);
        drawDots(show, state, 2, c, d, visible, eraseList + 2 * 256);

        setMapMask(show, kTextPlane);
        // BlockCounter runs from 1 to 1050 for each page, and the page's text is rendered on its
        // first frame.
        if (++state.BlockCounter == 1) renderTextBlock(state);
        // This pass erases at step BlockCounter - 2, where this page drew each line two frames
        // ago. It finishes before any line is drawn, so it cannot cut into a line just drawn where
        // an older one overlapped.
        for (int16_t j = 0; j < static_cast<int16_t>(kClosingPageLines); ++j) {
            const auto base = static_cast<int16_t>(kBottomLineBase - kLinePitchRows * j);
            placeTextLine(show, state, nullptr, int32_t{state.BlockCounter} - 2 - kLineDelayFrames * j, base);
        }
        for (int16_t j = 0; j < static_cast<int16_t>(kClosingPageLines); ++j) {
            const auto base = static_cast<int16_t>(kBottomLineBase - kLinePitchRows * j);
            const uint8_t* line = state.textBlockBuffer + (kClosingPageLines - 1 - j) * kClosingLineBytes;
            placeTextLine(show, state, line, int32_t{state.BlockCounter} - kLineDelayFrames * j, base);
        }
        if (state.BlockCounter >= kClosingWipeStart) {
            wipeTextBlock(state.textBlockBuffer, state.BlockCounter);
            // Resetting to 0 at 1050 makes the next frame's increment give 1, which renders the
            // next 160 characters.
            if (state.BlockCounter == kClosingPageFrames) state.BlockCounter = 0;
        }

        // After three pages, TextPosition is 480, the lone space, so a fourth, blank page is
        // rendered from indexes 480 to 639. TextPosition is then 640, a zero, and the fade-out
        // begins.
        if (ClosingText[state.TextPosition] != 0) continue;
        state.ClosingFadeOut = true;
        // The music volume follows the palette level from 64 down to 0, so sound and picture fade
        // together.
        show.music.MasterVolume = static_cast<uint8_t>(state.ClosingFadeLevel);
        if (state.ClosingFadeLevel != 0) continue;
        // The step that brought the level to 0 wrote the palette at level 1; this call writes
        // level 0, which is all black.
        closingFadeStep(show, state);
        return;
    }
}

}  // namespace show
