/*
 * Tests the palette helpers by reading the simulated DAC back after each call. The fade-in test
 * starts from black and, after each of 64 steps, checks every component against the smaller of the
 * step number and its target, so each component rises by one per step and stops at its target. The
 * other two tests fill all 768 DAC bytes through the write ports and check the effect of a single
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/palette_fade.h"
#include "kernel/vga_ports.h"
#include "support/test_show.h"

namespace {

using TestShow = testing_support::TestShowOf<show::KernelContext>;

TEST(PaletteFade, EveryComponentRisesByOneUntilItReachesItsTarget) {
    TestShow test;
    show::KernelContext& show = test.theShow();
    show::DacPalette target{};
    show::DacPalette work{};
    // Targets stay within 0..63: entry byte 10 gives 70 % 64 = 6.
    for (size_t i = 0; i < target.size(); ++i) target[i] = static_cast<uint8_t>((i * 7) % 64);
    show::blackenPalette(show);
    for (int step = 1; step <= 64; ++step) {
        show::paletteFadeInStep(show, target.data(), work);
        for (int entry = 0; entry < 256; ++entry)
            for (int c = 0; c < 3; ++c) {
                const int wanted = target[entry * 3 + c];
                // After step 3, a component whose target is 6 reads 3 and one whose target is 2
                // reads 2.
                ASSERT_EQ(show.machine.vga().state().dac[entry][c], std::min(step, wanted))
                    << "entry " << entry << ", component " << c << ", after step " << step;
            }
    }
}

TEST(PaletteFade, BlackenPaletteClearsEveryEntry) {
    TestShow test;
    auto& m = test.machine();
    m.out8(show::kDacWriteIndexPort, 0);
    // The DAC write index advances by itself, so 768 writes from index 0 fill all 256 entries of
    // three components each.
    for (int i = 0; i < 768; ++i) m.out8(show::kDacDataPort, 0x3F);
    show::blackenPalette(test.theShow());
    for (int entry = 0; entry < 256; ++entry) EXPECT_EQ(m.vga().state().dac[entry], (std::array<uint8_t, 3>{0, 0, 0})) << entry;
}

TEST(PaletteFade, FadeOutLowersEveryComponentByOneDownToZero) {
    TestShow test;
    auto& m = test.machine();
    m.out8(show::kDacWriteIndexPort, 0);
    // i % 3 gives every entry (0, 1, 2); one step down gives (0, 0, 1), and a component already at
    // 0 stays at 0.
    for (int i = 0; i < 768; ++i) m.out8(show::kDacDataPort, static_cast<uint8_t>(i % 3));
    show::paletteFadeOutStep(test.theShow());
    for (int entry = 0; entry < 256; ++entry) EXPECT_EQ(m.vga().state().dac[entry], (std::array<uint8_t, 3>{0, 0, 1})) << entry;
}

}  // namespace
