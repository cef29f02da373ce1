#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "cue_harness.h"
#include "kernel/vga_ports.h"
#include "parts/01_opening/opening.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

// Monitor raster rows: 7 border rows above the 400 displayed lines.
constexpr int kFirstDisplayRow = 7;
constexpr int kDisplayLines = 400;

TEST(OpeningPalette, HasItsFixedEntries) {
    auto entry = [](int i) {
        return std::array<uint8_t, 3>{show::builtin::OpeningPalette[i * 3], show::builtin::OpeningPalette[i * 3 + 1],
                                      show::builtin::OpeningPalette[i * 3 + 2]};
    };
    EXPECT_EQ(entry(0), (std::array<uint8_t, 3>{0, 0, 0}));
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(entry(i), (std::array<uint8_t, 3>{0, static_cast<uint8_t>(64 - 4 * i), static_cast<uint8_t>(56 - 4 * i)})) << i;
    EXPECT_EQ(entry(12), (std::array<uint8_t, 3>{0, 16, 0}));
    for (int i = 184; i <= 254; ++i) EXPECT_EQ(entry(i), (std::array<uint8_t, 3>{0, 0, 0})) << i;
    EXPECT_EQ(entry(255), (std::array<uint8_t, 3>{63, 63, 63}));
}

std::vector<uint8_t> assetBytes(uint32_t offset, size_t length) {
    std::ifstream file(std::string(RETRACE_DATA_DIR) + "/FILELINK.LNK", std::ios::binary);
    file.seekg(offset);
    std::vector<uint8_t> bytes(length);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    return bytes;
}

// The first displayed line from which every line below repeats it: where the smear's cut is.
int smearCut(const machine::MonitorFrame& frame) {
    auto row = [&](int line) { return frame.pixels.begin() + (kFirstDisplayRow + line) * frame.width; };
    int cut = kDisplayLines - 1;
    while (cut > 0 && std::equal(row(cut - 1), row(cut - 1) + frame.width, row(kDisplayLines - 1))) --cut;
    return cut;
}

TEST(Opening, RunsAtItsCuesAndWipesThePictureWithTheSmear) {
    later_parts::CueHarness harness({{10, 1}, {100, 2, 6}, {330, 3, 0}}, later_parts::referenceFrameNumbers("01_opening"));
    std::vector<int> cuts;
    auto keep = harness.test.onFrame;
    harness.test.onFrame = [&](const machine::MonitorFrame& frame) {
        keep(frame);
        if (frame.number > 330) cuts.push_back(smearCut(frame));
    };
    ASSERT_TRUE(harness.runPart(show::runOpening, 2000));

    // The cue is seen at frame 330; the smear counts the lines of the next 327 frames. In smear
    // frame k the Offset drops in the blanking after line 327 − k (counting from 0), so the row
    // that line belongs to repeats to the bottom: the block starts on its first, even line.
    // The part returns (and blackens the palette) while the beam draws the last one.
    ASSERT_GE(cuts.size(), 327u);
    EXPECT_EQ(cuts[0], 398) << "the frame before the smear shows the whole picture";
    for (int k = 1; k <= 326; ++k) EXPECT_EQ(cuts[k], 2 * ((327 - k) / 2)) << "smear frame " << k;
    EXPECT_EQ(harness.returnFrame, 331u + 327u);

    auto& vga = harness.machine().vga();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(vga.state().dac[i], (std::array<uint8_t, 3>{0, 0, 0})) << "entry " << i;
    EXPECT_EQ(vga.crtc(0x13), 0x28) << "normal line pitch again";
    EXPECT_EQ(vga.seq(4), 0x0E) << "still the chained mode 13h";
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore) << "both blocks freed";
    later_parts::checkReferenceFrames("01_opening", harness);
}

TEST(Opening, StampsTheFirstPieceRightAfterTheFadeWhenOrderTwoCameEarly) {
    // Order 2 is there before the fade ends; the music is on row 0 when the pieces are done.
    later_parts::CueHarness harness({{5, 2, 3}, {400, 2, 0}});
    const uint8_t* opening = show::builtin::OpeningPalette;
    auto& vga = harness.machine().vga();
    const std::vector<uint8_t> sheet = assetBytes(0x36120, 320 * 98);
    const std::vector<uint8_t> picture = assetBytes(0x3DBA0, 64000);
    const auto& piece = show::opening::kOverlayPieces[0];
    uint32_t offset = 0;
    uint8_t probeColour = 0;
    for (uint32_t i = 0; i < 45u * piece.width && probeColour == 0; ++i) {
        const uint32_t row = i / piece.width, column = i % piece.width;
        const uint8_t colour = sheet[(piece.sourceRow + row) * 320 + piece.sourceColumn + column];
        offset = (piece.screenRow + row) * 320 + piece.screenColumn + column;
        if (colour != 0 && colour != picture[offset]) probeColour = colour;
    }
    ASSERT_NE(probeColour, 0);
    // The first frame in which the DAC held the whole palette, and the first in which the probe
    // pixel of piece 1 was in video memory. the DAC first held the whole palette, and whether piece 1's top-left pixel
    // (which is not transparent on the sheet) was in video memory then.
    int fadeDoneFrame = -1, stampedFrame = -1;
    harness.test.onFrame = [&, cue = harness.test.onFrame](const machine::MonitorFrame& frame) {
        cue(frame);
        bool full = true;
        for (int i = 0; i < 768 && full; ++i) full = vga.state().dac[i / 3][i % 3] == opening[i];
        if (full && fadeDoneFrame < 0) fadeDoneFrame = static_cast<int>(frame.number);
        if (stampedFrame < 0 && vga.state().planeByte(offset & 3, static_cast<uint16_t>(offset & ~3u)) == probeColour)
            stampedFrame = static_cast<int>(frame.number);
    };
    ASSERT_TRUE(harness.runPart(show::runOpening, 2000));
    ASSERT_GT(fadeDoneFrame, 0);
    // Step 63 completes the palette, step 64 changes nothing, and the piece follows that step.
    EXPECT_EQ(stampedFrame, fadeDoneFrame + 1);
}

}  // namespace
