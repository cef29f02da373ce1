/*
 * Tests the text-mode plasma part's helpers on a hand-built memory block, then the whole part
 * under a cue harness. PlasmaRig allocates the part's block in text mode 3 and fills it as the
 * part would. That lets computeColumnStarts be checked against a formula over the offset table,
 * drawTextColumn against the ring cells it copies to the screen, and setTextWavePalette against
 * DAC values. The final test runs the part from a cue and checks the mode, palette, screen edges
 * and DOS memory it leaves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cue_harness.h"
#include "machine/memory.h"
#include "parts/08_text_plasma/text_plasma.h"
#include "parts/parts.h"
#include "reference_frames.h"

namespace {

using show::TextPlasmaState;

// A block laid out as the part lays it out: a ring whose cell i holds the word i (so a copied
// cell names itself), doubled, and offsets as given.
struct PlasmaRig {
    // Takes 0x320 paragraphs, 12,800 bytes, from DOS for the block. The ring is written twice in a
    // row so a column starting near the ring's end reads on into the second copy. Each cell's word
    // is its own index, so a drawn cell shows which ring cell it came from.
    explicit PlasmaRig(uint16_t offsetValue = 0) {
        auto& m = test.machine();
        m.setVideoMode(0x03);
        state.BlockSegment = m.dos().allocate(0x320).ax;
        uint8_t* block = m.memory().ram(state.BlockSegment);
        for (int i = 0; i < 2 * show::kTextRingCells; ++i) {
            const uint16_t cell = static_cast<uint16_t>(i % show::kTextRingCells);
            block[show::kTextCellsByte + 2 * i] = static_cast<uint8_t>(cell);
            block[show::kTextCellsByte + 2 * i + 1] = static_cast<uint8_t>(cell >> 8);
        }
        // Every offset entry gets the same value, 0 by default.
        setOffsets([&](int) { return offsetValue; });
    }
    template <class F>
    void setOffsets(F valueAt) {
        // Writes valueAt(i) little-endian into offset entry i of the block.
        uint8_t* offsets = test.machine().memory().ram(state.BlockSegment) + show::kTextOffsetsByte;
        for (int i = 0; i < show::kTextOffsetEntries; ++i) {
            const uint16_t value = valueAt(i);
            offsets[2 * i] = static_cast<uint8_t>(value);
            offsets[2 * i + 1] = static_cast<uint8_t>(value >> 8);
        }
    }
    uint16_t screenCell(uint16_t pageByte, int row, int column) {
        // Text memory lives at segment B800h: 80 cells of two bytes make 160 bytes per row, and
        // pageByte picks the page.
        return test.machine().memory().read16(machine::linearAddress(0xB800, static_cast<uint16_t>(pageByte + 160 * row + 2 * column)));
    }
    testing_support::TestShowOf<show::MusicContext> test;
    TextPlasmaState state;
};

TEST(ComputeColumnStarts, WithZeroOffsetsColumnsStartTwoCellsApart) {
    PlasmaRig rig;
    show::computeColumnStarts(rig.test.theShow(), rig.state, 1);
    // With every offset 0, only the 2c term of the start remains.
    for (int c = 0; c < show::kTextColumns; ++c) EXPECT_EQ(rig.state.ColumnStarts[c], 2 * c);
    // Each elapsed frame adds 20 and 17 to the two wave phases.
    EXPECT_EQ(rig.state.TextWavePhases, (std::array<uint16_t, 2>{20, 17}));
}

TEST(ComputeColumnStarts, AddsBothWavesModuloTheRingAndMovesByElapsedFrames) {
    PlasmaRig rig;
    // Offset i is 1000 + i: column c reads entries P + 30c and Q - 15c.
    rig.setOffsets([](int i) { return static_cast<uint16_t>(1000 + i); });
    rig.state.TextWavePhases = {4090, 7};
    show::computeColumnStarts(rig.test.theShow(), rig.state, 3);
    for (int c = 0; c < show::kTextColumns; ++c) {
        // Each column reads the offset table at the first phase plus 30c and at the second phase
        // minus 15c, the latter taken as 16 bits, both modulo 4096, using the phases from before
        // they advance. For column 1: u = 4120 mod 4096 = 24, v = 65528 mod 4096 = 4088, and (2 +
        // 1024 + 5088) mod 1024 = 994.
        const int u = (4090 + 30 * c) % 4096;
        const int v = ((7 - 15 * c) % 65536 + 65536) % 65536 % 4096;
        EXPECT_EQ(rig.state.ColumnStarts[c], (2 * c + 1000 + u + 1000 + v) % 1024) << "column " << c;
    }
    EXPECT_EQ(rig.state.TextWavePhases, (std::array<uint16_t, 2>{4090 + 60, 7 + 51})) << "three frames: 60 and 51";
    // 0xFFF0 + 20 and 0xFFFF + 17 overflow 16 bits, and only the low word is kept.
    rig.state.TextWavePhases = {0xFFF0, 0xFFFF};
    show::computeColumnStarts(rig.test.theShow(), rig.state, 1);
    EXPECT_EQ(rig.state.TextWavePhases, (std::array<uint16_t, 2>{0x0004, 0x0010})) << "16-bit wrap";
}

TEST(DrawTextColumn, RunsEightCellsAlongTheRingPerRowIntoTheSecondCopy) {
    PlasmaRig rig;
    // Column 5 starts four cells before the ring's end, so from row 1 on it reads the second copy:
    // row 1 reads cell 1028, which holds 4.
    rig.state.ColumnStarts[5] = 1020;
    rig.state.ColumnStarts[6] = 2;
    // Page 0's cell is saved so the loop can show that drawing to page 0x2000 left page 0 alone.
    const uint16_t otherPage = rig.screenCell(0x0000, 0, 5);
    show::drawTextColumn(rig.test.theShow(), rig.state, 0x2000, 5);
    show::drawTextColumn(rig.test.theShow(), rig.state, 0x2000, 6);
    for (int r = 0; r < show::kTextRows; ++r) {
        EXPECT_EQ(rig.screenCell(0x2000, r, 5), (1020 + 8 * r) % 1024) << "row " << r;
        EXPECT_EQ(rig.screenCell(0x2000, r, 6), 2 + 8 * r) << "row " << r;
        EXPECT_EQ(rig.screenCell(0x0000, r, 5), otherPage) << "the other page is untouched";
    }
}

TEST(SetTextWavePalette, RampsFromBlackToCyanWithTheLevel) {
    PlasmaRig rig;
    auto& vga = rig.test.machine().vga();
    rig.state.TextFadeLevel = 64;
    show::setTextWavePalette(rig.test.theShow(), rig.state);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{uint8_t(2 * i), uint8_t(4 * i), uint8_t(4 * i)})) << "entry " << i;
    rig.state.TextFadeLevel = 21;
    show::setTextWavePalette(rig.test.theShow(), rig.state);
    EXPECT_EQ(vga.state().dac[15], (std::array<uint8_t, 3>{9, 19, 19}));  // 30 x 21 / 64, 60 x 21 / 64, floored
}

constexpr uint64_t kCueFrame = 20;

TEST(TextPlasma, RunsAtItsCueAndEndsBlackIn80By50TextWithEightDotCells) {
    later_parts::CueHarness harness({{kCueFrame, 17}}, later_parts::referenceFrameNumbers("08_text_plasma"));
    ASSERT_TRUE(harness.runPart(show::runTextPlasma, 2000));
    // The part returns 512 frames after the frame following its cue.
    EXPECT_EQ(harness.returnFrame, kCueFrame + 1 + 512);
    auto& m = harness.machine();
    auto& vga = m.vga();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
    // Sequencer clocking mode 0x03 has bit 0 set, which selects 8-dot character cells.
    EXPECT_EQ(vga.seq(1), 0x03);
    EXPECT_EQ(vga.miscOutput(), 0x63);
    EXPECT_EQ(vga.crtc(0x09) & 0x1F, 7) << "8-line character rows";
    // Each of the 16 attributes maps to the DAC entry of the same number, so the 16 DAC entries
    // checked above are the text colours.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.ac(i), i) << "attribute palette register " << i;
    // Columns 0 and 79 of both pages stay character 0 on attribute 0; the columns between hold cells.
    for (uint16_t page : {0x0000, 0x2000})
        for (int r = 0; r < show::kTextRows; ++r) {
            auto cell = [&](int c) { return m.memory().read16(machine::linearAddress(0xB800, static_cast<uint16_t>(page + 160 * r + 2 * c))); };
            EXPECT_EQ(cell(0), 0);
            EXPECT_EQ(cell(79), 0);
        }
    EXPECT_EQ(m.dos().largestFreeBlock(), harness.largestFreeBefore);
    later_parts::checkReferenceFrames("08_text_plasma", harness);
}

}  // namespace
