// The wave scroller part: a still picture until the music's cue, then the scroller until its
// text is used up.
#include "parts/09_scroller/scroller.h"

#include <array>
#include <cstring>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/vga_ports.h"
#include "layout/asset_layout.h"
#include "music/player.h"
#include "parts/parts.h"

namespace show {

namespace {

constexpr uint32_t kScrollerPaletteOffset = layout::asset("ScrollerPalette").offset;
constexpr uint32_t kColumnProfilesOffset = layout::asset("ColumnProfiles").offset;
constexpr uint32_t kScrollerFontOffset = layout::asset("ScrollerFont").offset;
constexpr uint32_t kScrollerWaveOffset = layout::asset("ScrollerWave").offset;
constexpr uint32_t kUnusedBlock1Offset = layout::asset("ScrollerUnusedBlock1").offset;
constexpr uint32_t kUnusedBlock2Offset = layout::asset("ScrollerUnusedBlock2").offset;
constexpr uint32_t kScrollerPictureOffset = layout::asset("ScrollerPicture").offset;

constexpr uint16_t kPaletteParagraphs = 0x0C;
constexpr uint16_t kGlyphRingParagraphs = 0x400;
constexpr uint16_t kEdgeBufferParagraphs = 0x500;
constexpr uint16_t kProfilesParagraphs = 0x800;
constexpr uint16_t kFontParagraphs = 0x280;
// Room for the unrolled fill routine; the fill here is a loop, but the part takes the same
// memory so that it fits or fails exactly where the show would.
constexpr uint16_t kFillRoutineParagraphs = 0xEA8;
constexpr uint16_t kUnusedBlockParagraphs = 0x80;
constexpr uint16_t kWaveParagraphs = 0x40;

constexpr uint16_t kPaletteBytes = layout::asset("ScrollerPalette").length;
constexpr uint16_t kProfilesBytes = layout::asset("ColumnProfiles").length;
constexpr uint16_t kFontBytes = layout::asset("ScrollerFont").length;
constexpr uint16_t kWaveBytes = layout::asset("ScrollerWave").length;
constexpr uint16_t kUnusedBlockBytes = layout::asset("ScrollerUnusedBlock1").length;
constexpr uint16_t kPictureFirstPiece = 0xF000;
constexpr uint16_t kPictureSecondPiece = 0xA00;

constexpr uint8_t kPictureMode = 0x13;
constexpr uint8_t kScrollerMode = 0x0D;
constexpr uint16_t kPictureColourCount = 32;
constexpr uint16_t kScrollerColourCount = 64;
constexpr uint16_t kScrollerOrder = 18;
constexpr uint16_t kScrollerRowOffset = 72;  // row 24

// Graphics, and colour select bits 0-1 as DAC address bits 4-5.
constexpr uint8_t kModeControlBankedGraphics = 0x81;

// The picture's colours: black, greys, browns, and a ramp from dark red to yellow.
constexpr std::array<uint8_t, 3 * kPictureColourCount> ScrollerPictureColours{
    0,  0,  0,  60, 60, 60, 60, 56, 56, 56, 56, 52, 56, 52, 52, 48, 44, 40, 36, 32, 20, 24, 20, 8,
    12, 0,  0,  16, 0,  0,  20, 4,  0,  24, 8,  0,  28, 12, 0,  32, 16, 0,  40, 20, 0,  44, 28, 0,
    48, 32, 0,  52, 40, 0,  56, 48, 0,  60, 60, 0,  0,  4,  0,  0,  4,  0,  0,  4,  0,  0,  4,  0,
    0,  4,  0,  0,  4,  0,  0,  4,  0,  0,  4,  0,  0,  4,  0,  0,  4,  0,  0,  4,  0,  0,  4,  0,
};

void writeDac(MusicContext& show, const uint8_t* rgb, uint16_t count) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    // Writes `count` RGB triples from DAC entry 0, letting the index advance after each third
    // byte.
    for (uint16_t i = 0; i < 3 * count; ++i) m.out8(kDacDataPort, rgb[i]);
}

void blackenDac(MusicContext& show, uint16_t count) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    for (uint16_t i = 0; i < 3 * count; ++i) m.out8(kDacDataPort, 0);
}

void setMapMask(MusicContext& show, uint8_t planes) {
    show.machine.out8(kSequencerIndexPort, kSeqMapMask);
    // The map mask chooses which of the four bit planes receive CPU writes.
    show.machine.out8(kSequencerIndexPort + 1, planes);
}

// Mode 0Dh with 400 lines and the colour select choosing one of four 16-colour banks.
void setUpTrailScreen(MusicContext& show, const uint8_t* palette) {
    auto& m = show.machine;
    m.setVideoMode(kScrollerMode);
    m.out8(kCrtcIndexPort, kCrtcMaximumScanLine);
    // A maximum scan line of 0 shows each line once, so mode 0Dh gives 400 distinct lines.
    m.out8(kCrtcIndexPort + 1, 0x00);
    // 64 colours make four banks of 16, one for each colour select value.
    writeDac(show, palette, kScrollerColourCount);
    // The frame clock writes the colour select too: keep it off the attribute flip-flop.
    m.cli();
    m.in8(kInputStatus1Port);
    // An identity attribute palette sends pixel value i to entry i of the bank that is selected.
    for (uint8_t i = 0; i < 16; ++i) {
        m.out8(kAttributePort, i);
        m.out8(kAttributePort, i);
    }
    m.out8(kAttributePort, kAcModeControl);
    m.out8(kAttributePort, kModeControlBankedGraphics);
    m.out8(kAttributePort, kPaletteAddressSource);
    m.sti();
}

}  // namespace

void runScroller(MusicContext& show) {
    auto& m = show.machine;
    auto& dos = m.dos();

    const uint16_t paletteBlock = allocParagraphs(show, kPaletteParagraphs);
    const uint16_t ringBlock = allocParagraphs(show, kGlyphRingParagraphs);
    // Filling with kNoEdge makes ring columns that have not been fed yet draw nothing, since
    // renderScrollerEdges skips that value.
    std::memset(m.memory().ram(ringBlock), kNoEdge, kGlyphRingParagraphs * 16);
    const uint16_t edgeBlock = allocParagraphs(show, kEdgeBufferParagraphs);
    const uint16_t profilesBlock = allocParagraphs(show, kProfilesParagraphs);
    const uint16_t fontBlock = allocParagraphs(show, kFontParagraphs);
    const uint16_t fillBlock = allocParagraphs(show, kFillRoutineParagraphs);
    const uint16_t unusedBlock1 = allocParagraphs(show, kUnusedBlockParagraphs);
    const uint16_t unusedBlock2 = allocParagraphs(show, kUnusedBlockParagraphs);
    const uint16_t waveBlock = allocParagraphs(show, kWaveParagraphs);
    // The edge buffer starts empty. After this, xorFillColumns clears every slot it reads.
    std::memset(m.memory().ram(edgeBlock), 0, kScrollerEdgeBufferBytes);

    readAsset(show, kColumnProfilesOffset, kProfilesBytes, profilesBlock);
    readAsset(show, kScrollerFontOffset, kFontBytes, fontBlock);
    readAsset(show, kScrollerWaveOffset, kWaveBytes, waveBlock);
    readAsset(show, kScrollerPaletteOffset, kPaletteBytes, paletteBlock);
    readAsset(show, kUnusedBlock1Offset, kUnusedBlockBytes, unusedBlock1);
    readAsset(show, kUnusedBlock2Offset, kUnusedBlockBytes, unusedBlock2);

    // Scene 1: the picture, read straight into video memory behind a black palette.
    m.setVideoMode(kPictureMode);
    // The picture loads while its colours are black and appears whole once the palette is written.
    blackenDac(show, kPictureColourCount);
    dos.seek(assetHandle(show), 0, static_cast<int32_t>(kScrollerPictureOffset));
    dos.read(assetHandle(show), kPictureFirstPiece, kVideoSegment, 0);
    // The two pieces make 0xF000 + 0xA00 = 64,000 bytes, one full 320 x 200 screen. The second
    // piece lands right after the first.
    dos.read(assetHandle(show), kPictureSecondPiece, kVideoSegment, kPictureFirstPiece);
    writeDac(show, ScrollerPictureColours.data(), kPictureColourCount);

    ScrollerState state;
    state.glyphRing = m.memory().ram(ringBlock);
    state.edgeBuffer = m.memory().ram(edgeBlock);
    state.font = m.memory().ram(fontBlock);
    state.profiles = m.memory().ram(profilesBlock);
    state.wave = m.memory().ram(waveBlock);

    setDisplayStart(show, 0);
    setColourSelect(show, 0);
    state.ScrollerEnd = false;
    state.TextPos = 0;
    waitOrderPosition(show, kScrollerOrder);

    // Scene 2: black switch to the trail screen, then the scroller from row 24 of order 18.
    blackenDac(show, kPictureColourCount);
    setUpTrailScreen(show, m.memory().ram(paletteBlock));
    // Only while the music is still at order 18 is row 24 awaited; otherwise the scroller starts
    // at once.
    if (readOrderPosition(show) == kScrollerOrder)
        waitRowOffset(show, kScrollerRowOffset);
    // Zeroed here so the first elapsed count covers only time since the scroller started.
    resetFrameCounter(show);

    // scrollStep sets ScrollerEnd, so a frame in which the text runs out still finishes its draw
    // and its steps before the loop stops.
    while (!state.ScrollerEnd) {
        // The colour select counts down by one each frame: 0, 3, 2, 1, 0 and so on.
        state.TrailSelect = static_cast<uint8_t>((state.TrailSelect - 1) & 3);
        setColourSelect(show, state.TrailSelect);
        waitFrame(show);
        computeColumnBases(state);
        // The plane drawn now is (TrailSelect - 1) & 3, the value TrailSelect takes next frame.
        // With select 2 the image goes to plane 1, and next frame bank 1 is shown while plane 1
        // holds the newest image. Each bank k therefore shows while plane k is newest.
        setMapMask(show, static_cast<uint8_t>(1u << ((state.TrailSelect - 1) & 3)));
        renderScrollerEdges(state);
        // Every byte of the 400 lines of this plane is rewritten, so the image drawn four frames
        // earlier is fully replaced.
        xorFillColumns(show, state.edgeBuffer);
        const uint16_t elapsed = readFrameCounter(show);
        // One scroll step per elapsed frame ties the speed to time; a slow frame takes several
        // steps at once.
        for (uint16_t i = 0; i < elapsed; ++i) scrollStep(state);
        resetFrameCounter(show);
    }

    // Frees all nine blocks taken at the start.
    for (const uint16_t block : {paletteBlock, ringBlock, edgeBlock, profilesBlock, fontBlock, fillBlock,
                                 unusedBlock1, unusedBlock2, waveBlock})
        freeParagraphs(show, block);
}

}  // namespace show
