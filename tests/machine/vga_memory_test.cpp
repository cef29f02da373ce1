/*
 * Checks how CPU reads and writes in the VGA window reach the four planes under chain-4,
 * unchained, planar latched and odd/even addressing, and that accesses outside the mode's window
 * are dropped. Each case builds a VgaRig, sets a BIOS mode through m().setVideoMode, writes
 * sequencer, graphics or DAC registers on top, then checks byte accesses against state().planeByte
 * or reads them back. One suite holds the block paths writeBlock and fillBlock to the result of
 * byte stores, and the DAC tests cover ports 3C7h, 3C8h and 3C9h and the 6-to-8-bit conversion.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/param_names.h"
#include "tests/machine/vga_rig.h"

namespace {

using vga_testing::VgaRig;

// Chain-4 expectation: plane is cpuOffset's low two bits and planeOffset is cpuOffset with them
// cleared, so 1235h lands in plane 1 at 1234h.
struct Chain4Case {
    uint16_t cpuOffset;
    int plane;
    uint16_t planeOffset;
};

class VgaChain4 : public ::testing::TestWithParam<Chain4Case> {};

TEST_P(VgaChain4, CpuByteGoesToPlaneOfItsLowBitsAtTheAddressWithThemCleared) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    const auto c = GetParam();
    rig.write(0xA0000 + c.cpuOffset, 0x5A);
    // All four planes are checked, so a byte leaking into another plane of the quad fails too.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(rig.vga().state().planeByte(p, c.planeOffset), p == c.plane ? 0x5A : 0x00) << "plane " << p;
    EXPECT_EQ(rig.read(0xA0000 + c.cpuOffset), 0x5A);
    // The neighbour in the same plane quad reads its own plane.
    EXPECT_EQ(rig.read(0xA0000 + (c.cpuOffset ^ 1)), 0x00);
}

// The cases cover each plane of the first quad, a mid-window offset and the last window byte
// FFFFh, which lands in plane 3 at FFFCh.
INSTANTIATE_TEST_SUITE_P(Offsets, VgaChain4,
                         ::testing::Values(Chain4Case{0x0000, 0, 0x0000}, Chain4Case{0x0001, 1, 0x0000},
                                           Chain4Case{0x0002, 2, 0x0000}, Chain4Case{0x0007, 3, 0x0004},
                                           Chain4Case{0x1235, 1, 0x1234}, Chain4Case{0xFFFF, 3, 0xFFFC}),
                         [](const auto& info) { return "Offset" + testing_support::hexName(info.param.cpuOffset, 4); });

TEST(VgaPlanar, WriteMode0StoresInEveryPlaneTheMapMaskEnables) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    rig.seq(0x04, 0x06);  // unchained
    rig.seq(0x02, 0x05);  // planes 0 and 2
    rig.write(0xA0000 + 0x4321, 0xC3);
    // Only plane 3 takes 11h now; planes 0 and 2 keep C3h and plane 1 was never enabled.
    rig.seq(0x02, 0x08);
    rig.write(0xA0000 + 0x4321, 0x11);
    const uint8_t expected[4] = {0xC3, 0x00, 0xC3, 0x11};
    for (int p = 0; p < 4; ++p) {
        rig.gc(0x04, static_cast<uint8_t>(p));  // read map select
        EXPECT_EQ(rig.read(0xA0000 + 0x4321), expected[p]) << "plane " << p;
    }
}

TEST(VgaPlanar, BitMaskKeepsLatchedBitsAndSetResetReplacesTheCpuByte) {
    VgaRig rig;
    rig.m().setVideoMode(0x0D);
    rig.seq(0x02, 0x0F);
    rig.write(0xA0000, 0xF0);   // every plane F0h
    rig.read(0xA0000);          // loads the latches
    rig.gc(0x08, 0x3C);         // bit mask: only bits 5-2 from the new data
    rig.gc(0x01, 0x02);         // enable set/reset for plane 1
    rig.gc(0x00, 0x02);         // plane 1 set to all ones
    // Planes 0, 2 and 3 take bits 5-2 of 0Fh (0Ch) and the latched F0h's other bits (C0h), giving
    // CCh; plane 1's set/reset turns the CPU byte into FFh, so 3Ch from it plus C0h gives FCh.
    rig.write(0xA0000, 0x0F);
    const uint8_t expected[4] = {0xCC, 0xFC, 0xCC, 0xCC};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(rig.vga().state().planeByte(p, 0), expected[p]) << "plane " << p;
}

TEST(VgaText, OddEvenAddressingSplitsCharactersAndAttributes) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);
    // Cell 81 sits at even offset 162: even addresses go to plane 0, odd ones to plane 1, both at
    // the offset with bit 0 cleared.
    rig.write(0xB8000 + 2 * 81, 'Q');
    rig.write(0xB8000 + 2 * 81 + 1, 0x1E);
    EXPECT_EQ(rig.vga().state().planeByte(0, 162), 'Q');
    EXPECT_EQ(rig.vga().state().planeByte(1, 162), 0x1E);
    EXPECT_EQ(rig.vga().state().planeByte(2, 162), 0x00) << "the font plane is outside the text map mask";
    EXPECT_EQ(rig.read(0xB8000 + 163), 0x1E);
    EXPECT_EQ(rig.read(0xB8000 + 162), 'Q');
}

TEST(VgaWindow, AccessesOutsideTheSelectedWindowAreIgnored) {
    VgaRig rig;
    rig.m().setVideoMode(0x03);  // B8000h-BFFFFh
    rig.write(0xA0000, 0x77);
    // The store to A0000h was dropped and the read outside the window yields FFh.
    EXPECT_EQ(rig.read(0xA0000), 0xFF);
    rig.m().setVideoMode(0x13);  // A0000h-AFFFFh only
    EXPECT_EQ(rig.read(0xB8000), 0xFF);
}

// String stores take fast paths; each arrangement must leave memory as byte stores do.
struct StringStoreCase {
    const char* name;
    uint8_t mode;
    uint8_t memoryMode;  // sequencer 04h, 0 keeps the mode's own
    uint8_t mapMask;
    uint8_t bitMask;
    // Physical start; some cases start below or run past the window, one lies wholly outside it.
    uint32_t address;
    uint32_t count;
};

// Lets gtest print a failing case by its name.
void PrintTo(const StringStoreCase& c, std::ostream* out) { *out << c.name; }

class VgaStringStore : public ::testing::TestWithParam<StringStoreCase> {
protected:
    static void setUp(VgaRig& rig, const StringStoreCase& c) {
        rig.m().setVideoMode(c.mode);
        // Planes a store leaves alone must keep what they held.
        std::vector<uint8_t>& vram = rig.vga().state().vram;
        // The i >> 9 term shifts the pattern every 512 bytes, so it does not repeat every 256 and
        // a byte stored at a wrong offset differs from what was there.
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
        if (c.memoryMode) rig.seq(0x04, c.memoryMode);
        rig.seq(0x02, c.mapMask);
        rig.gc(0x08, c.bitMask);
    }
    // Compares all of vram plus CPU reads from 16 bytes before to 16 after the range, skipping
    // addresses at or above kConventionalTop, so stray stores just outside the range show as well.
    static std::vector<uint8_t> memoryOf(VgaRig& rig, const StringStoreCase& c) {
        std::vector<uint8_t> bytes = rig.vga().state().vram;
        for (uint32_t a = c.address - 16; a < c.address + c.count + 16; ++a)
            if (a < machine::kConventionalTop) bytes.push_back(rig.read(a));
        return bytes;
    }
};

TEST_P(VgaStringStore, LeavesMemoryAsByteStoresDo) {
    const auto c = GetParam();
    std::vector<uint8_t> source(c.count);
    for (uint32_t i = 0; i < c.count; ++i) source[i] = static_cast<uint8_t>(37 * i + 11);
    VgaRig bytewise, moved, filled, bytewiseFill;
    // All four rigs get the same setup, so any difference comes from the store path alone.
    for (VgaRig* rig : {&bytewise, &moved, &filled, &bytewiseFill}) setUp(*rig, c);
    for (uint32_t i = 0; i < c.count; ++i) {
        bytewise.write(c.address + i, source[i]);
        bytewiseFill.write(c.address + i, 0xA5);
    }
    moved.m().memory().writeBlock(c.address, source.data(), c.count);
    filled.m().memory().fillBlock(c.address, 0xA5, c.count);
    EXPECT_EQ(memoryOf(moved, c), memoryOf(bytewise, c)) << "rep movsb";
    EXPECT_EQ(memoryOf(filled, c), memoryOf(bytewiseFill, c)) << "rep stosb";
    // Copy and fill must differ, so a pass where neither stored anything fails.
    EXPECT_NE(memoryOf(moved, c), memoryOf(filled, c)) << "the stores reached memory";
}

// window_end runs 16 bytes past AFFFFh, into_the_window starts 16 below A0000h, and text_odd_even
// starts on an odd address.
INSTANTIATE_TEST_SUITE_P(
    Arrangements, VgaStringStore,
    ::testing::Values(StringStoreCase{"chain4", 0x13, 0, 0x0F, 0xFF, 0xA0000 + 321, 700},
                      StringStoreCase{"chain4_masked", 0x13, 0, 0x05, 0xFF, 0xA0000 + 2, 64},
                      StringStoreCase{"unchained_masked", 0x13, 0x06, 0x0A, 0xFF, 0xA0000 + 5000, 300},
                      StringStoreCase{"planar_bit_mask", 0x0D, 0, 0x0F, 0x3C, 0xA0000 + 40, 80},
                      StringStoreCase{"text_odd_even", 0x03, 0, 0x03, 0xFF, 0xB8000 + 1, 160},
                      StringStoreCase{"window_end", 0x13, 0, 0x0F, 0xFF, 0xAFFF0, 32},
                      StringStoreCase{"into_the_window", 0x13, 0, 0x0F, 0xFF, 0x9FFF0, 32},
                      StringStoreCase{"conventional", 0x13, 0, 0x0F, 0xFF, 0x12345, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VgaDac, WriteIndexAdvancesAfterEachBlueAndWraps) {
    VgaRig rig;
    rig.out(0x3C8, 255);
    // The index advances after blue: entry 255 takes 10, 11, 12, the index wraps to 0 for 13, 14,
    // 15 and stops at 1.
    for (int i = 0; i < 6; ++i) rig.out(0x3C9, static_cast<uint8_t>(0xC0 | (10 + i)));  // top bits ignored
    EXPECT_EQ(rig.vga().state().dac[255], (std::array<uint8_t, 3>{10, 11, 12}));
    EXPECT_EQ(rig.vga().state().dac[0], (std::array<uint8_t, 3>{13, 14, 15}));
    EXPECT_EQ(rig.in(0x3C8), 1);
}

TEST(VgaDac, RewritingTheIndexDropsAPartialTriple) {
    VgaRig rig;
    rig.dac(7, 1, 2, 3);
    rig.out(0x3C8, 7);
    rig.out(0x3C9, 40);
    rig.out(0x3C9, 41);
    rig.out(0x3C8, 7);  // the red and green above are lost
    EXPECT_EQ(rig.vga().state().dac[7], (std::array<uint8_t, 3>{1, 2, 3}));
    rig.out(0x3C9, 20);
    rig.out(0x3C9, 21);
    rig.out(0x3C9, 22);
    EXPECT_EQ(rig.vga().state().dac[7], (std::array<uint8_t, 3>{20, 21, 22}));
}

TEST(VgaDac, ReadIndexRunsSeparatelyAndTheStatePortTellsWhichWasSetLast) {
    VgaRig rig;
    rig.dac(3, 5, 6, 7);
    rig.dac(4, 8, 9, 10);
    rig.out(0x3C8, 100);
    // Port 3C7h reads 00h after the write index was set and 03h after the read index was set.
    EXPECT_EQ(rig.in(0x3C7), 0x00);
    rig.out(0x3C7, 3);
    EXPECT_EQ(rig.in(0x3C7), 0x03);
    const uint8_t expected[6] = {5, 6, 7, 8, 9, 10};
    // Reads of 3C9h run red, green, blue through entry 3, then advance into entry 4.
    for (uint8_t value : expected) EXPECT_EQ(rig.in(0x3C9), value);
    EXPECT_EQ(rig.in(0x3C8), 100) << "reads leave the write index alone";
}

TEST(VgaDac, SixBitValuesBecomeEightBitByRounding) {
    // round(v * 255 / 63): the ends exact, the middle by the DAC's linear voltage.
    EXPECT_EQ(machine::dacTo8Bit(0), 0);
    EXPECT_EQ(machine::dacTo8Bit(63), 255);
    // 1 × 255 / 63 = 4.05 rounds to 4; 42 × 255 / 63 is exactly 170.
    EXPECT_EQ(machine::dacTo8Bit(1), 4);
    EXPECT_EQ(machine::dacTo8Bit(32), 130);  // 129.52
    EXPECT_EQ(machine::dacTo8Bit(42), 170);
}

}  // namespace
