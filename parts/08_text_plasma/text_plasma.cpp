/*
 * Runs a text-mode plasma. A user font and a ring of 1,024 coloured character cells sit in one
 * block, and each screen column is copied from the ring at a start that two offset waves give.
 * runTextPlasma sets up mode 3 with 8-dot characters and two pages. On each pass it flips pages,
 * steps the fade level and draws the hidden page with drawTextColumn. computeColumnStarts then
 * moves the shared phases by the elapsed frames, ready for the next pass.
 */
#include "parts/08_text_plasma/text_plasma.h"

#include <cstring>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "machine/memory.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint32_t kFontAndCellsOffset = layout::asset("TextWaveFontAndCells").offset;
constexpr uint32_t kFontAndCellsBytes = layout::asset("TextWaveFontAndCells").length;
constexpr uint32_t kOffsetsFileOffset = layout::asset("TextWaveOffsets").offset;
constexpr uint32_t kOffsetsBytes = layout::asset("TextWaveOffsets").length;
constexpr uint16_t kBlockParagraphs = 0x320;
constexpr uint16_t kRingBytes = kTextRingCells * 2;
// The second ring copy runs from 0x200 + 2,048 = 0xA00 to 0x1200, exactly where the offsets start.
// Their 8,192 bytes end at 0x3200, the 0x320 paragraphs of the block.
constexpr uint16_t kSecondRingByte = kTextCellsByte + kRingBytes;

constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kCursorOff = 0x20;           // cursor start bit 5
constexpr uint8_t kCursorStartKeepBits = 0x9F;  // bits 5-6 cleared
constexpr uint16_t kFontCharacters = 64;
constexpr uint8_t kFontBytesPerCharacter = 8;
constexpr uint16_t kTextMemoryBytes = 0x4000;  // both pages
constexpr uint8_t kAttributePaletteEntries = 16;
constexpr uint8_t kEightDotCharacters = 0x03;
constexpr uint16_t kMiscOutputWritePort = 0x3C2;
constexpr uint8_t kMiscOutput25MHz = 0x63;  // 25.175 MHz dot clock, colour addressing

constexpr uint16_t kPageFlip = 0x1000;        // cell address of the second page
constexpr uint16_t kRowBytes = kTextColumns * 2;
constexpr uint16_t kCellsPerRowDown = 8;      // each row down a strip is 8 cells further along the ring
constexpr uint16_t kColumnPhaseStepU = 30;
constexpr uint16_t kColumnPhaseStepV = 15;
constexpr uint16_t kPhaseStepP = 20;
constexpr uint16_t kPhaseStepQ = 17;

constexpr uint16_t kCueOrder = 17;
constexpr uint16_t kFadeInLastPass = 64;
constexpr uint16_t kFadeOutFirstPass = 446;

uint16_t readWord(const uint8_t* bytes, uint32_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void blackenDac(MusicContext& show) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    // 768 zero bytes from index 0 blacken all 256 DAC entries.
    for (int i = 0; i < 256 * 3; ++i) m.out8(kDacDataPort, 0);
}

void setIdentityAttributePalette(MusicContext& show) {
    auto& m = show.machine;
    // Interrupts stay off so nothing else can touch the attribute flip-flop between an index write
    // and its data write.
    m.cli();
    m.in8(kInputStatus1Port);  // attribute flip-flop to index
    for (uint8_t i = 0; i < kAttributePaletteEntries; ++i) {
        m.out8(kAttributePort, i);
        // Attribute i maps to DAC entry i, so the 16 text colours are the entries
        // setTextWavePalette writes.
        m.out8(kAttributePort, i);
    }
    m.out8(kAttributePort, kPaletteAddressSource);
    m.sti();
}

}  // namespace

void computeColumnStarts(MusicContext& show, TextPlasmaState& state, uint16_t frames) {
    const uint8_t* offsets = show.machine.memory().ram(state.BlockSegment) + kTextOffsetsByte;
    // 65,536 is a multiple of 4,096, so the 16-bit phases wrap with no jump in the table.
    auto offsetAt = [&](uint16_t phase) { return readWord(offsets, (phase % kTextOffsetEntries) * 2u); };
    uint16_t u = state.TextWavePhases[0];
    uint16_t v = state.TextWavePhases[1];
    for (int c = 0; c < kTextColumns; ++c) {
        // Example: column 3 with offsets 100 and 1,000 starts at (6 + 1,100) mod 1,024 = 82. The
        // 2c term moves each column two cells further along the ring.
        state.ColumnStarts[c] = static_cast<uint16_t>((2 * c + offsetAt(u) + offsetAt(v)) % kTextRingCells);
        u = static_cast<uint16_t>(u + kColumnPhaseStepU);
        v = static_cast<uint16_t>(v - kColumnPhaseStepV);
    }
    // The phases advance by frames elapsed, not by passes, so the waves keep their pace when a
    // frame is missed.
    state.TextWavePhases[0] = static_cast<uint16_t>(state.TextWavePhases[0] + kPhaseStepP * frames);
    state.TextWavePhases[1] = static_cast<uint16_t>(state.TextWavePhases[1] + kPhaseStepQ * frames);
}

void setTextWavePalette(MusicContext& show, const TextPlasmaState& state) {
    auto& m = show.machine;
    const int level = state.TextFadeLevel;
    m.out8(kDacWriteIndexPort, 0);
    for (int i = 0; i < 16; ++i) {
        // At level 64, entry 15 is (30, 60, 60). At level 32 it is (15, 30, 30), and level 0 makes
        // all 16 entries black.
        m.out8(kDacDataPort, static_cast<uint8_t>(2 * i * level / kTextFullLevel));
        m.out8(kDacDataPort, static_cast<uint8_t>(4 * i * level / kTextFullLevel));
        m.out8(kDacDataPort, static_cast<uint8_t>(4 * i * level / kTextFullLevel));
    }
}

void drawTextColumn(MusicContext& show, const TextPlasmaState& state, uint16_t pageByte, int column) {
    auto& memory = show.machine.memory();
    const uint8_t* cells = memory.ram(state.BlockSegment) + kTextCellsByte;
    // The ring is stored twice in a row, so a strip never needs to wrap.
    uint32_t cell = state.ColumnStarts[column];
    // Each cell is a 2-byte character and attribute word. A start below 1,024 plus 49 steps of 8
    // reaches at most cell 1,415, inside the 2,048 doubled cells.
    uint16_t target = static_cast<uint16_t>(pageByte + 2 * column);
    for (int r = 0; r < kTextRows; ++r, cell += kCellsPerRowDown, target = static_cast<uint16_t>(target + kRowBytes))
        memory.write16(machine::linearAddress(kTextSegment, target), readWord(cells, cell * 2));
}

void runTextPlasma(MusicContext& show) {
    auto& m = show.machine;
    auto& memory = m.memory();
    TextPlasmaState state;

    blackenDac(show);
    resetFrameCounter(show);

    m.setVideoMode(kTextMode);
    const uint16_t cursor = m.cursorShape();
    // Keeps bits 0-4 and 7 of the cursor start and sets bit 5, which turns the cursor off.
    m.setCursorShape(static_cast<uint8_t>(((cursor >> 8) & kCursorStartKeepBits) | kCursorOff),
                     static_cast<uint8_t>(cursor));

    state.BlockSegment = allocParagraphs(show, kBlockParagraphs);
    // The font fills bytes 0 to 0x1FF (64 characters of 8 bytes) and the first ring copy follows
    // at 0x200. The offsets go in 0x120 paragraphs later.
    readAsset(show, kFontAndCellsOffset, kFontAndCellsBytes, state.BlockSegment);
    readAsset(show, kOffsetsFileOffset, kOffsetsBytes, static_cast<uint16_t>(state.BlockSegment + kTextOffsetsByte / 16));
    uint8_t* block = memory.ram(state.BlockSegment);
    // This copy must come after the read so that the ring is already in place.
    std::memcpy(block + kSecondRingByte, block + kTextCellsByte, kRingBytes);

    // Both pages are cleared to zero words. Columns 0 and 79 keep them, since the loop draws only
    // columns 1 to 78.
    for (uint16_t at = 0; at < kTextMemoryBytes; at = static_cast<uint16_t>(at + 2))
        memory.write16(machine::linearAddress(kTextSegment, at), 0);

    m.loadUserFont(block, kFontCharacters, 0, kFontBytesPerCharacter);
    setIdentityAttributePalette(show);
    state.TextFadeLevel = 0;
    setTextWavePalette(show, state);
    m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqClockingMode | (kEightDotCharacters << 8)));
    m.out8(kMiscOutputWritePort, kMiscOutput25MHz);
    // Fills ColumnStarts before the first pass draws.
    computeColumnStarts(show, state, 1);

    resetFrameCounter(show);
    waitOrderPosition(show, kCueOrder);

    for (state.FrameNumber = 0; state.FrameNumber < kTextPlasmaPasses; ++state.FrameNumber) {
        const uint16_t pass = state.FrameNumber;
        // The display start counts cells. XOR with 0x1000 swaps between the pages at cell 0 and
        // cell 0x1000.
        setDisplayStart(show, getDisplayStart(show) ^ kPageFlip);
        waitFrame(show);
        const uint16_t elapsed = readFrameCounter(show);
        resetFrameCounter(show);

        // The level climbs one per pass from pass 0 and reaches 64 on pass 63.
        if (state.TextFadeLevel != kTextFullLevel && pass <= kFadeInLastPass) {
            ++state.TextFadeLevel;
            setTextWavePalette(show, state);
        }
        // Passes 446 to 509 take the level from 64 to 0, so the last two passes stay black.
        if (pass >= kFadeOutFirstPass && state.TextFadeLevel != 0) {
            --state.TextFadeLevel;
            setTextWavePalette(show, state);
        }

        // This is taken after the flip, so it is the page not being shown. Doubling turns the cell
        // address into a byte offset.
        const uint16_t hiddenPageByte = static_cast<uint16_t>(2 * (getDisplayStart(show) ^ kPageFlip));
        for (int column = 1; column < kTextColumns - 1; ++column) drawTextColumn(show, state, hiddenPageByte, column);
        computeColumnStarts(show, state, elapsed);
    }

    freeParagraphs(show, state.BlockSegment);
}

}  // namespace show
