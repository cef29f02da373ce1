/*
 * Tests setUnchainedMode through the VGA ports and through the picture the simulated monitor
 * produces. The first test dirties all of video memory, then checks every CRTC table entry, the
 * sequencer, cleared memory, a black DAC, and that CRTC 00h-07h are write-protected again. The
 * second test changes table entry 4 before the mode set and checks that the picture moves and that
 * the value survives a later call, while a BIOS mode set does not keep it.
 */
#include <gtest/gtest.h>

#include "kernel/unchained_mode.h"
#include "support/test_show.h"

namespace {

using TestShow = testing_support::TestShowOf<show::KernelContext>;

// Selects the CRTC register at index port 3D4h, then reads it at data port 3D5h.
uint8_t readCrtc(machine::Machine& m, uint8_t index) {
    m.out8(0x3D4, index);
    return m.in8(0x3D5);
}

TEST(UnchainedMode, ProgramsTheTableBlanksThePaletteAndClearsAllFourPlanes) {
    TestShow t;
    auto& m = t.machine();
    for (auto& byte : m.vga().state().vram) byte = 0xA5;
    show::setUnchainedMode(t.theShow());

    const auto& table = t.theShow().kernel.UnchainedCrtcTable;
    for (uint8_t i = 0; i < table.size(); ++i) EXPECT_EQ(readCrtc(m, i), table[i]) << "CRTC " << int(i);
    m.out8(0x3C4, 0x04);
    EXPECT_EQ(m.in8(0x3C5), 0x06);
    m.out8(0x3C4, 0x02);
    EXPECT_EQ(m.in8(0x3C5), 0x0F);
    const auto& s = m.vga().state();
    EXPECT_TRUE(std::all_of(s.vram.begin(), s.vram.end(), [](uint8_t b) { return b == 0; }));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(s.dac[i], (std::array<uint8_t, 3>{0, 0, 0})) << "DAC " << i;
    // Registers 00h-07h are protected again.
    m.out16(0x3D4, 0x7700);
    EXPECT_EQ(readCrtc(m, 0x00), 0x5F);
}

TEST(UnchainedMode, TheCentringValueMovesThePictureAndStaysForLaterCalls) {
    TestShow t;
    auto& m = t.machine();
    t.theShow().kernel.UnchainedCrtcTable[4] = 0x4F;
    show::setUnchainedMode(t.theShow());
    m.out8(0x3C8, 1);
    for (int i = 0; i < 3; ++i) m.out8(0x3C9, 63);
    m.memory().write8(0xA0000, 1);  // pixels 0-3 of row 0: every plane is enabled
    std::optional<machine::MonitorFrame> frame;
    t.onFrame = [&](const machine::MonitorFrame& f) { frame = f; };
    const uint64_t target = m.framesCompleted() + 2;
    while (m.framesCompleted() < target) m.spin();
    ASSERT_TRUE(frame);
    // 40 dots right of the default place (column 48).
    EXPECT_EQ(frame->pixels[7 * frame->width + 87], 0u);
    EXPECT_EQ(frame->pixels[7 * frame->width + 88], 0xFFFFFFu);

    show::setUnchainedMode(t.theShow());
    EXPECT_EQ(readCrtc(m, 0x04), 0x4F);
    m.setVideoMode(0x13);  // a BIOS mode set brings back the standard place
    // The value written by the table (4Fh) is replaced by 54h, the value the BIOS mode set
    // programs.
    EXPECT_EQ(readCrtc(m, 0x04), 0x54);
}

}  // namespace
