#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/param_names.h"
#include "tests/machine/vga_rig.h"

namespace {

using vga_testing::VgaRig;

constexpr uint8_t kDisplayDisabled = 0x01;
constexpr uint8_t kRetrace = 0x08;

struct LineSamples {
    int samples = 0;
    int disabled = 0;
    int retrace = 0;
};

// One frame of input status reads, one per microsecond, grouped by the line they fell in.
std::map<int, LineSamples> sampleOneFrame(VgaRig& rig) {
    rig.frames(1);
    std::map<int, LineSamples> lines;
    const uint64_t frame = rig.m().framesCompleted();
    while (rig.m().framesCompleted() == frame) {
        const uint8_t status = rig.in(0x3DA);
        LineSamples& s = lines[rig.vga().currentLine()];
        ++s.samples;
        s.disabled += (status & kDisplayDisabled) ? 1 : 0;
        s.retrace += (status & kRetrace) ? 1 : 0;
    }
    return lines;
}

TEST(VgaStatus, RetraceBitCoversLines412And413Only) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    const auto lines = sampleOneFrame(rig);
    std::set<int> retraceLines;
    for (const auto& [line, s] : lines) {
        if (s.retrace == 0) continue;
        EXPECT_EQ(s.retrace, s.samples) << "line " << line << " is only partly in retrace";
        retraceLines.insert(line);
    }
    EXPECT_EQ(retraceLines, (std::set<int>{412, 413}));
}

TEST(VgaStatus, DisplayDisabledDuringTheLastFifthOfEachLineAndAllOfTheVerticalInterval) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    const auto lines = sampleOneFrame(rig);
    ASSERT_EQ(lines.size(), 449u);
    for (const auto& [line, s] : lines) {
        if (line >= 400) {
            EXPECT_EQ(s.disabled, s.samples) << "line " << line;
        } else {
            // 20 of 100 chars: 6.36 of 31.78 us.
            EXPECT_GE(s.disabled, 6) << "line " << line;
            EXPECT_LE(s.disabled, 7) << "line " << line;
        }
    }
}

TEST(VgaStatus, CountingDisplayEnableEdgesGivesOneCountPerDisplayedLine) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    // From the end of retrace, count 1 -> 0 edges of bit 0 until the next retrace.
    while (!(rig.in(0x3DA) & kRetrace)) {}
    while (rig.in(0x3DA) & kRetrace) {}
    int edges = 0;
    bool previous = true;
    while (true) {
        const uint8_t status = rig.in(0x3DA);
        if (status & kRetrace) break;
        const bool disabled = status & kDisplayDisabled;
        if (previous && !disabled) ++edges;
        previous = disabled;
    }
    EXPECT_EQ(edges, 400);
}

struct PeriodCase {
    uint8_t mode;
    double frameMicroseconds;
};

class VgaFramePeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(VgaFramePeriod, RetraceStartsRepeatAtTheModesFrameRate) {
    VgaRig rig;
    rig.m().setVideoMode(GetParam().mode);
    auto retraceStart = [&] {
        while (rig.in(0x3DA) & kRetrace) {}
        while (!(rig.in(0x3DA) & kRetrace)) {}
        return rig.m().now();
    };
    const machine::Picoseconds first = retraceStart();
    machine::Picoseconds last = first;
    for (int i = 0; i < 10; ++i) last = retraceStart();
    const double period = static_cast<double>(last - first) / 10 / machine::kPicosecondsPerMicrosecond;
    EXPECT_NEAR(period, GetParam().frameMicroseconds, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Modes, VgaFramePeriod,
                         ::testing::Values(PeriodCase{0x13, 449.0 * 800 / 25.175}, PeriodCase{0x0D, 449.0 * 800 / 25.175},
                                           PeriodCase{0x03, 449.0 * 900 / 28.322}),
                         [](const auto& info) { return "Mode" + testing_support::hexName(info.param.mode); });

TEST(VgaStartAddress, WrittenDuringAFrameShowsFromTheNextFrameAfterRetrace) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    rig.dac(1, 63, 0, 0);
    rig.dac(2, 0, 63, 0);
    rig.dac(3, 0, 0, 63);
    for (int x = 0; x < 320; ++x) {
        rig.write(0xA0000 + x, 1);                 // row 0 red
        rig.write(0xA0000 + 320 + x, 2);           // row 1 green
        rig.write(0xA0000 + 2 * 320 + x, 3);       // row 2 blue
    }
    // Start address units are doublewords in mode 13h: 80 is one row of 320 bytes.
    rig.toLine(100);
    rig.crtc(0x0D, 80);
    rig.toLine(411);
    EXPECT_EQ(rig.vga().latchedStartAddress(), 0);
    rig.frames(1);  // retrace at 412 latches; this frame was drawn from the old start
    EXPECT_EQ(rig.screenPixel(10, 0), vga_testing::rgb(63, 0, 0));
    EXPECT_EQ(rig.vga().latchedStartAddress(), 80);
    rig.frames(1);
    EXPECT_EQ(rig.screenPixel(10, 0), vga_testing::rgb(0, 63, 0));

    // Written after retrace start: the latch has passed, so it waits one more frame.
    rig.toLine(420);
    rig.crtc(0x0D, 160);
    rig.frames(1);
    EXPECT_EQ(rig.screenPixel(10, 0), vga_testing::rgb(0, 63, 0));
    rig.frames(1);
    EXPECT_EQ(rig.screenPixel(10, 0), vga_testing::rgb(0, 0, 63));
}

TEST(VgaAttribute, ReadingInputStatusResetsTheFlipFlopToIndex) {
    VgaRig rig;
    rig.m().setVideoMode(0x13);
    rig.out(0x3C0, 0x31);  // index 11h with the palette source bit; the next write is data
    rig.in(0x3DA);         // back to index
    rig.out(0x3C0, 0x31);
    rig.out(0x3C0, 0x38);
    EXPECT_EQ(rig.vga().ac(0x11), 0x38);
    // 3C1h reads return the register and do not toggle: the next write is an index again.
    EXPECT_EQ(rig.in(0x3C1), 0x38);
    rig.out(0x3C0, 0x34);
    rig.out(0x3C0, 0x05);
    EXPECT_EQ(rig.vga().ac(0x14), 0x05);
    EXPECT_EQ(rig.vga().ac(0x11), 0x38);
}

TEST(VgaAttribute, PaletteRegistersTakeWritesOnlyWhileTheCpuOwnsThem) {
    VgaRig rig;
    rig.m().setVideoMode(0x0D);
    rig.in(0x3DA);
    rig.out(0x3C0, 0x23);  // register 3 with the palette source bit set: the display owns it
    rig.out(0x3C0, 0x3F);
    EXPECT_EQ(rig.vga().ac(3), 0x03);
    rig.in(0x3DA);
    rig.out(0x3C0, 0x03);
    rig.out(0x3C0, 0x3F);
    EXPECT_EQ(rig.vga().ac(3), 0x3F);
}

}  // namespace
