// The grey picture and the woven waves.
#include "parts/10_waves/waves.h"

#include <cstring>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/unchained_mode.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint32_t kGreyPictureOffset = layout::asset("GreyPicture").offset;
constexpr uint32_t kGreyPictureBytes = layout::asset("GreyPicture").length;
// The picture is 640 x 400 at one bit per pixel in each plane, which is 640 x 400 / 8 = 32,000
// bytes a plane, stored plane after plane.
constexpr uint16_t kGreyPlaneBytes = 32000;
constexpr std::array<uint32_t, 3> kWavePalettesOffsets{layout::asset("WavePalettes1").offset, layout::asset("WavePalettes2").offset,
                                                     layout::asset("WavePalettes3").offset};
constexpr std::array<uint32_t, 2> kWaveStripsOffsets{layout::asset("WaveStrips1").offset, layout::asset("WaveStrips2").offset};
constexpr uint16_t kWaveStripBytes = layout::asset("WaveStrips1").length;
constexpr uint32_t kWaveRowTable1Offset = layout::asset("WaveRowTable1").offset;
constexpr uint16_t kWaveRowTable1Bytes = layout::asset("WaveRowTable1").length;
constexpr uint32_t kWaveRowTable2Offset = layout::asset("WaveRowTable2").offset;
constexpr uint16_t kWaveRowTable2Bytes = layout::asset("WaveRowTable2").length;

// 0x1000 paragraphs are 65,536 bytes, the 64 KB block for the strips, row tables and palettes.
// 0x1F40 paragraphs are 128,000 bytes, room for four grey planes of 32,000.
constexpr uint16_t kWaveBlockParagraphs = 0x1000;
constexpr uint16_t kGreyBlockParagraphs = 0x1F40;
// Where the tables sit in the 64 KB block. The palettes belong to the part's own data; DOS
// reads them into the block first.
constexpr uint16_t kStrip1At = 0;
constexpr uint16_t kStrip2At = kStrip1At + kWaveStripBytes;
constexpr uint16_t kRowTable1At = kStrip2At + kWaveStripBytes;
constexpr uint16_t kRowTable2At = kRowTable1At + kWaveRowTable1Bytes;
// The tables lie end to end as strips, row tables, palettes. The three 768-byte palettes therefore
// start at kPalettesAt, kPalettesAt + 768 and kPalettesAt + 1536.
constexpr uint16_t kPalettesAt = kRowTable2At + kWaveRowTable2Bytes;

constexpr uint8_t kGreyMode = 0x0E;
// Each line then holds two 80-byte pages side by side, and WavePage, 0 or 80, picks the left or
// the right one.
constexpr uint8_t kWideLines = 0x50;  // 160 bytes per line
constexpr uint16_t kGreyPictureOrder = 26;
constexpr uint16_t kWavesOrder = 27;
constexpr uint16_t kFullDrawLinePairs = 90;
constexpr uint16_t kFullDrawFirstLine = 12;
constexpr uint16_t kClearedTopLines = 10;

// One section's setup: which loaded strip and row table it reads, the row table's wrap and step in
// bytes, the layer positions for the first full draws and for the scrolling steps, and which of
// the three palettes it turns.
struct WaveSection {
    uint8_t strip;     // 0 or 1
    uint8_t rowTable;  // 0 or 1
    uint16_t rowWrap;
    uint16_t rowStep;
    uint16_t fullDrawA, fullDrawB;
    uint16_t afterA, afterB;
    uint8_t palette;
};
constexpr std::array<WaveSection, kWaveSectionCount> kSections{{
    {0, 0, 3600, 6, 0, 1800, 1080, 2880, 0},
    {0, 1, 3800, 8, 150, 1100, 1590, 2540, 1},
    {1, 1, 3800, 4, 1400, 2550, 2120, 3270, 2},
}};

// v x level / 63 rounded, except that level 1 is black too (within one unit of the rounded
// value): the DAC keeps the palette of the step before the last, so the part ends on black.
constexpr WaveScaleTable makeScaleTable() {
    WaveScaleTable table{};
    // The level loop starts at 2, so levels 0 and 1 stay zero. For example, v = 32 at level 32
    // gives (2048 + 63) / 126 = 16, and v = 63 at level 63 gives 8001 / 126 = 63.
    for (int v = 0; v < 64; ++v)
        for (int level = 2; level < 64; ++level) table[v * 64 + level] = static_cast<uint8_t>((2 * v * level + 63) / 126);
    return table;
}

// Picks which of the four planes later video writes land in; one byte written reaches every
// enabled plane.
void setMapMask(MusicContext& show, uint8_t planes) {
    show.machine.out8(kSequencerIndexPort, kSeqMapMask);
    show.machine.out8(kSequencerIndexPort + 1, planes);
}

void writeVideo(MusicContext& show, uint16_t offset, uint8_t value) {
    show.machine.memory().write8(machine::linearAddress(kVideoSegment, offset), value);
}

// Brings a row-table position below RowWrap; with a wrap of 3600, position 3606 becomes 6.
uint16_t wrapPosition(const WavesState& state, uint32_t position) {
    while (position >= state.RowWrap) position -= state.RowWrap;
    return static_cast<uint16_t>(position);
}

// Copies the 80 strip bytes named by table position `position` to line `line` of the drawing
// page, into the planes of `mask`.
void copyLayerLine(MusicContext& show, const WavesState& state, uint16_t position, uint8_t mask, uint16_t line) {
    // The position is a byte index into the row table, whose entries are little-endian 16-bit
    // offsets into the strip. The line takes 80 strip bytes from that offset.
    const uint16_t stripOffset =
        static_cast<uint16_t>(state.rowTable[position] | (state.rowTable[position + 1] << 8));
    setMapMask(show, mask);
    // The pitch of 160 plus WavePage (0 or 80) picks the line in the left or the right page.
    const uint16_t target = static_cast<uint16_t>(line * kWaveLinePitch + state.WavePage);
    for (uint16_t i = 0; i < kWavePageBytes; ++i)
        writeVideo(show, static_cast<uint16_t>(target + i), state.strip[stripOffset + i]);
}

struct LayerMasks {
    uint8_t first, second;
};
// Layer A puts the first line of each pair in PlaneMaskA's planes and the second in PlaneMaskB's,
// while layer B swaps them. On every line the two layers therefore own complementary planes (0x0A
// against 0x05 at the start) and weave into each other.
LayerMasks masksOf(const WavesState& state, WaveLayer layer) {
    if (layer == WaveLayer::A) return {state.PlaneMaskA, state.PlaneMaskB};
    return {state.PlaneMaskB, state.PlaneMaskA};
}

// Sends all 768 bytes, 256 entries of three components, starting at DAC entry 0.
void writeWorkPalette(MusicContext& show, const WavesState& state) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (const uint8_t component : state.WaveWorkPalette) m.out8(kDacDataPort, component);
}

template <typename PaletteWork>
void waveStep(MusicContext& show, WavesState& state, PaletteWork&& paletteWork) {
    // Spins while input status 1 reports the display disabled, so the new start address is written
    // during active display. The frame wait that follows lets it take effect before the page now
    // hidden is redrawn.
    while (show.machine.in8(kInputStatus1Port) & kDisplayDisabledBit) {}
    flipWavePage(show, state);
    waitFrame(show);
    // The palette prepared by the previous step goes out right after the frame wait; paletteWork
    // then prepares the next one.
    writeWorkPalette(show, state);
    paletteWork();
    // Both masks flip against kAllPlanes every step, so each layer alternates its planes from
    // frame to frame.
    state.PlaneMaskA ^= kAllPlanes;
    state.PlaneMaskB ^= kAllPlanes;
    clearBands(show, state);
    drawLayerRows(show, state, WaveLayer::A);
    drawLayerRows(show, state, WaveLayer::B);
}

void runGreyPicture(MusicContext& show, uint16_t greyBlock) {
    auto& m = show.machine;
    // The four planes arrive one after another in greyBlock, 32,000 bytes each.
    readAsset(show, kGreyPictureOffset, kGreyPictureBytes, greyBlock);
    m.setVideoMode(kGreyMode);
    // The frame clock writes the colour select too: keep it off the attribute flip-flop.
    m.cli();
    // Reading input status 1 resets the attribute controller's flip-flop to the index state, so
    // the writes that follow pair up as index, then value.
    m.in8(kInputStatus1Port);
    // Palette register i gets value i, so pixel value i shows DAC entry i. This lets setGreyRamp's
    // 16 entries colour the picture directly.
    for (uint8_t i = 0; i < 16; ++i) {
        m.out8(kAttributePort, i);
        m.out8(kAttributePort, i);
    }
    // Setting the palette address source hands the attribute controller back to the display;
    // without it the screen stays blank.
    m.out8(kAttributePort, kPaletteAddressSource);
    m.sti();
    m.out8(kCrtcIndexPort, kCrtcMaximumScanLine);
    m.out8(kCrtcIndexPort + 1, 0x00);
    // The ramp starts at level 0, all black, so the planes are copied unseen.
    setGreyRamp(show, 0);

    // The map mask enables one plane at a time, and plane p takes the block's bytes from p x
    // 32,000 onward.
    for (uint8_t plane = 0; plane < 4; ++plane) {
        setMapMask(show, static_cast<uint8_t>(1u << plane));
        const uint32_t from = machine::linearAddress(greyBlock, 0) + plane * uint32_t{kGreyPlaneBytes};
        for (uint16_t i = 0; i < kGreyPlaneBytes; ++i) writeVideo(show, i, m.memory().read8(from + i));
    }
    // 64 levels at two frames each, kGreyFadeFrames or 128 frames, take the picture from black to
    // full.
    for (uint8_t level = 1; level <= kGreyFullLevel; ++level) {
        waitFrame(show);
        setGreyRamp(show, level);
        waitFrame(show);
    }
}

void fadeOutGreyPicture(MusicContext& show) {
    // Steps back from level 63 to 0 at two frames a level, ending on black.
    for (int level = kGreyFullLevel - 1; level >= 0; --level) {
        waitFrame(show);
        setGreyRamp(show, static_cast<uint8_t>(level));
        waitFrame(show);
    }
}

}  // namespace

const WaveScaleTable ScaleTable = makeScaleTable();

void setGreyRamp(MusicContext& show, uint8_t level) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (uint16_t i = 0; i < 16; ++i) {
        // Entry i gets i x level / 16 in all three components; at level 64 entry 15 is 60, and at
        // level 32 it is 30.
        const uint8_t v = static_cast<uint8_t>(i * level / 16);
        for (int c = 0; c < 3; ++c) m.out8(kDacDataPort, v);
    }
}

void rotatePalette(std::array<uint8_t, kWavePaletteBytes>& palette) {
    uint8_t first[3];
    std::memcpy(first, &palette[3], 3);
    // Bytes 0-2, entry 0, are never touched. Colour 0 therefore holds still while the other 255
    // colours turn, and clearBands paints with it.
    std::memmove(&palette[3], &palette[6], 3 * 254);
    std::memcpy(&palette[3 * 255], first, 3);
}

// The & 63 keeps each component inside the table's 64 rows. Level 0 gives all black and level 63
// gives the source unchanged.
void scalePalette(WavesState& state, uint8_t level) {
    for (size_t i = 0; i < kWavePaletteBytes; ++i)
        state.WaveWorkPalette[i] = ScaleTable[(state.WaveSourcePalette[i] & 63) * 64 + level];
}

void flipWavePage(MusicContext& show, WavesState& state) {
    // The display start is the page just drawn plus ShowLine lines; WavePage then turns to the
    // other page, which the next step draws.
    setDisplayStart(show, static_cast<uint16_t>(state.WavePage + state.ShowLine * kWaveLinePitch));
    state.WavePage ^= kWavePageBytes;
    ++state.TopLine;
    ++state.ShowLine;
    ++state.LowLine;
    // TopLine runs two lines above ShowLine and LowLine 188 lines below it. drawLayerRows writes
    // each new pair at both TopLine and LowLine, 190 lines apart, the same distance all three jump
    // back when ShowLine reaches 192.
    if (state.ShowLine == kWaveShowLineWrap) {
        state.TopLine = kWaveTopLineStart;
        state.ShowLine = kWaveShowLineStart;
        state.LowLine = kWaveLowLineStart;
    }
}

void clearBands(MusicContext& show, const WavesState& state) {
    // Colour 0 goes into all planes of the drawing page, on the ten lines from ShowLine and on the
    // two at ShowLine + 198 and + 199.
    setMapMask(show, kAllPlanes);
    auto clearLine = [&](uint16_t line) {
        const uint16_t start = static_cast<uint16_t>(line * kWaveLinePitch + state.WavePage);
        for (uint16_t i = 0; i < kWavePageBytes; ++i) writeVideo(show, static_cast<uint16_t>(start + i), 0);
    };
    for (uint16_t i = 0; i < kClearedTopLines; ++i) clearLine(static_cast<uint16_t>(state.ShowLine + i));
    clearLine(static_cast<uint16_t>(state.ShowLine + 198));
    clearLine(static_cast<uint16_t>(state.ShowLine + 199));
}

// Each call draws one new pair of lines, at TopLine and again at LowLine, then moves the layer's
// position on by one RowStep; with step 6, position 1080 becomes 1086.
void drawLayerRows(MusicContext& show, WavesState& state, WaveLayer layer) {
    const LayerMasks masks = masksOf(state, layer);
    uint16_t& position = layer == WaveLayer::A ? state.LayerPosA : state.LayerPosB;
    const uint16_t next = wrapPosition(state, uint32_t{position} + state.RowStep);
    copyLayerLine(show, state, position, masks.first, state.TopLine);
    copyLayerLine(show, state, next, masks.second, static_cast<uint16_t>(state.TopLine + 1));
    copyLayerLine(show, state, position, masks.first, state.LowLine);
    copyLayerLine(show, state, next, masks.second, static_cast<uint16_t>(state.LowLine + 1));
    position = next;
}

void drawLayerFull(MusicContext& show, const WavesState& state, WaveLayer layer) {
    const LayerMasks masks = masksOf(state, layer);
    const uint16_t position = layer == WaveLayer::A ? state.LayerPosA : state.LayerPosB;
    for (uint16_t k = 0; k < kFullDrawLinePairs; ++k) {
        const uint32_t even = uint32_t{position} + 2u * k * state.RowStep;
        copyLayerLine(show, state, wrapPosition(state, even), masks.first,
                      static_cast<uint16_t>(kFullDrawFirstLine + 2 * k));
        copyLayerLine(show, state, wrapPosition(state, even + state.RowStep), masks.second,
                      static_cast<uint16_t>(kFullDrawFirstLine + 2 * k + 1));
    }
}

void runWaves(MusicContext& show) {
    auto& m = show.machine;
    const uint16_t waveBlock = allocParagraphs(show, kWaveBlockParagraphs);
    const uint16_t greyBlock = allocParagraphs(show, kGreyBlockParagraphs);
    runGreyPicture(show, greyBlock);

    // Each table goes to its own byte offset inside the 64 KB block.
    auto& dos = m.dos();
    // Seeks the asset file to the table's offset, then reads the table to byte `at` of waveBlock.
    auto readTo = [&](uint32_t offset, uint16_t length, uint16_t at) {
        dos.seek(assetHandle(show), 0, static_cast<int32_t>(offset));
        dos.read(assetHandle(show), length, waveBlock, at);
    };
    for (size_t i = 0; i < kWavePalettesOffsets.size(); ++i)
        readTo(kWavePalettesOffsets[i], kWavePaletteBytes, static_cast<uint16_t>(kPalettesAt + i * kWavePaletteBytes));
    readTo(kWaveStripsOffsets[0], kWaveStripBytes, kStrip1At);
    readTo(kWaveStripsOffsets[1], kWaveStripBytes, kStrip2At);
    readTo(kWaveRowTable1Offset, kWaveRowTable1Bytes, kRowTable1At);
    readTo(kWaveRowTable2Offset, kWaveRowTable2Bytes, kRowTable2At);

    // The palettes are copied out because the steps rotate them, while the strips and row tables
    // are read in place.
    const uint8_t* block = m.memory().ram(waveBlock);
    WavesState state;
    std::array<std::array<uint8_t, kWavePaletteBytes>, 3> palettes{};
    for (size_t i = 0; i < palettes.size(); ++i)
        std::memcpy(palettes[i].data(), block + kPalettesAt + i * kWavePaletteBytes, kWavePaletteBytes);
    const std::array<const uint8_t*, 2> strips{block + kStrip1At, block + kStrip2At};
    const std::array<const uint8_t*, 2> rowTables{block + kRowTable1At, block + kRowTable2At};

    // The grey picture stays up until music order 26 and then fades; the waves wait for order 27.
    waitOrderPosition(show, kGreyPictureOrder);
    fadeOutGreyPicture(show);

    setUnchainedMode(show);
    m.out8(kCrtcIndexPort, kCrtcOffset);
    m.out8(kCrtcIndexPort + 1, kWideLines);
    // WavesState starts with an all-zero work palette, so the DAC is black while the first pages
    // draw.
    writeWorkPalette(show, state);
    waitOrderPosition(show, kWavesOrder);

    for (size_t s = 0; s < kSections.size(); ++s) {
        const WaveSection& section = kSections[s];
        state.strip = strips[section.strip];
        state.rowTable = rowTables[section.rowTable];
        state.RowStep = section.rowStep;
        state.RowWrap = section.rowWrap;
        // The first section uses the start lines WavesState begins with; each later section resets
        // the lines that the previous section's flips moved.
        if (s > 0) {
            state.TopLine = kWaveTopLineStart;
            state.ShowLine = kWaveShowLineStart;
            state.LowLine = kWaveLowLineStart;
        }
        state.LayerPosA = section.fullDrawA;
        state.LayerPosB = section.fullDrawB;
        // Both pages get both layers across three frame waits, kWaveFullDrawFrames. The palette is
        // still black at this point, from the start or from the last fade-out, so the drawing is
        // unseen.
        state.WavePage = 0;
        drawLayerFull(show, state, WaveLayer::A);
        waitFrame(show);
        drawLayerFull(show, state, WaveLayer::B);
        waitFrame(show);
        state.WavePage = kWavePageBytes;
        drawLayerFull(show, state, WaveLayer::A);
        waitFrame(show);
        drawLayerFull(show, state, WaveLayer::B);

        // Each after position is its full-draw start plus 180 x RowStep: 0 + 180 x 6 = 1080 and
        // 1800 + 1080 = 2880 in the first section. Scrolling therefore continues from the row
        // after the last one drawn.
        state.LayerPosA = section.afterA;
        state.LayerPosB = section.afterB;
        state.WaveSourcePalette = palettes[section.palette];
        // Each section runs 64 fade-in steps, 512 turning steps and 64 fade-out steps at one frame
        // each, 640 frames after the three of the full draw.
        for (uint8_t level = 0; level < kWaveFadeLevels; ++level)
            waveStep(show, state, [&] {
                rotatePalette(state.WaveSourcePalette);
                scalePalette(state, level);
            });
        // At full brightness the work palette turns directly, so no scaling is needed.
        for (uint16_t i = 0; i < kWaveCycleSteps; ++i) waveStep(show, state, [&] { rotatePalette(state.WaveWorkPalette); });
        for (int level = kWaveFadeLevels - 1; level >= 0; --level)
            waveStep(show, state, [&] {
                rotatePalette(state.WaveSourcePalette);
                scalePalette(state, static_cast<uint8_t>(level));
            });
    }

    freeParagraphs(show, waveBlock);
    freeParagraphs(show, greyBlock);
}

}  // namespace show
