#include <gtest/gtest.h>

#include <vector>

#include "kernel/frame_clock.h"
#include "kernel/unchained_mode.h"
#include "machine/pit.h"
#include "support/test_show.h"

namespace {

using TestShow = testing_support::TestShowOf<show::KernelContext>;

// 449 lines of 800 dots at 25.175 MHz.
constexpr double kFramePeriodSeconds = 359200.0 / 25175000.0;
constexpr double kFramePeriodTicks = kFramePeriodSeconds * machine::kPitRateHz;

TEST(FrameClock, CalibrationMeasuresOneFrameLessHundredTicks) {
    TestShow t;
    show::setUnchainedMode(t.theShow());
    show::startFrameClock(t.theShow());
    // The count is loaded a few port accesses after the retrace is seen and read a few after the
    // next one: a handful of ticks short of a whole frame, as on the real machine.
    const double reArm = t.theShow().kernel.ReArmCount;
    EXPECT_NEAR(reArm, kFramePeriodTicks - 100, 6.0);
    show::stopFrameClock(t.theShow());
}

TEST(FrameClock, TenThousandFramesAtRetraceRateWithoutDrift) {
    TestShow t;
    auto& s = t.theShow();
    show::setUnchainedMode(s);
    show::startFrameClock(s);
    show::waitFrame(s);  // the first interrupt comes off the calibration count; lock from here
    const machine::Picoseconds start = t.machine().now();
    const uint16_t counterAtStart = show::readFrameCounter(s);
    machine::Picoseconds previous = start;
    machine::Picoseconds longest = 0, shortest = INT64_MAX;
    for (int i = 0; i < 10000; ++i) {
        show::waitFrame(s);
        const machine::Picoseconds now = t.machine().now();
        longest = std::max(longest, now - previous);
        shortest = std::min(shortest, now - previous);
        previous = now;
    }
    EXPECT_EQ(static_cast<uint16_t>(show::readFrameCounter(s) - counterAtStart), 10000);
    const double seconds = static_cast<double>(t.machine().now() - start) / 1e12;
    EXPECT_NEAR(seconds / 10000, kFramePeriodSeconds, 1e-9);  // locked to the retrace: no drift
    EXPECT_NEAR(10000 / seconds, 70.086, 0.001);
    // Every frame is the same length within the polling granularity.
    EXPECT_LT(longest - shortest, 3 * machine::kPicosecondsPerMicrosecond);
}

TEST(FrameClock, InterruptFiresJustBeforeRetraceAndLatchesDisplayStart) {
    TestShow t;
    auto& s = t.theShow();
    show::startFrameClock(s);
    show::waitFrame(s);
    show::setDisplayStart(s, 0x3E80);
    show::setColourSelect(s, 0x02);
    show::waitFrame(s);
    // The foreground runs right after the interrupt, which waited for the retrace to begin.
    const int line = t.machine().vga().currentLine();
    EXPECT_GE(line, 412);
    EXPECT_LE(line, 413);
    EXPECT_EQ(t.machine().vga().crtc(0x0C), 0x3E);
    EXPECT_EQ(t.machine().vga().crtc(0x0D), 0x80);
    EXPECT_EQ(t.machine().vga().ac(0x14), 0x02);
    show::waitFrame(s);
    EXPECT_EQ(t.machine().vga().latchedStartAddress(), 0x3E80);
}

TEST(FrameClock, SecondDisplayStartInOneFrameWins) {
    TestShow t;
    auto& s = t.theShow();
    show::startFrameClock(s);
    show::waitFrame(s);
    show::setDisplayStart(s, 0x1111);
    show::setDisplayStart(s, 0x2222);
    show::waitFrame(s);
    show::waitFrame(s);
    EXPECT_EQ(t.machine().vga().latchedStartAddress(), 0x2222);
}

TEST(FrameClock, WaitFrameClearsThenWaitsForALaterInterrupt) {
    TestShow t;
    auto& s = t.theShow();
    show::startFrameClock(s);
    show::waitFrame(s);
    const uint16_t before = show::readFrameCounter(s);
    s.kernel.FrameReady = 1;  // left over from an earlier frame: must not end the wait
    show::waitFrame(s);
    EXPECT_EQ(static_cast<uint16_t>(show::readFrameCounter(s) - before), 1);
}

TEST(FrameClock, FrameCounterWrapsToZero) {
    TestShow t;
    auto& s = t.theShow();
    show::startFrameClock(s);
    show::waitFrame(s);
    s.kernel.FrameCounter = 65535;
    show::waitFrame(s);
    EXPECT_EQ(show::readFrameCounter(s), 0);
    show::resetFrameCounter(s);
    EXPECT_EQ(show::readFrameCounter(s), 0);
}

TEST(FrameClock, StopRestoresBiosTimerAndStandardRate) {
    TestShow t;
    auto& s = t.theShow();
    const machine::InterruptVector bios = t.machine().getVector(machine::kTimerVector);
    show::startFrameClock(s);
    EXPECT_FALSE(t.machine().getVector(machine::kTimerVector) == bios);
    show::stopFrameClock(s);
    EXPECT_TRUE(t.machine().getVector(machine::kTimerVector) == bios);
    EXPECT_EQ(t.machine().pit().mode(), 3);
    // No more frames are counted once the clock is stopped.
    const uint16_t counter = show::readFrameCounter(s);
    for (int i = 0; i < 50000; ++i) t.machine().spin();
    EXPECT_EQ(show::readFrameCounter(s), counter);
}

TEST(FrameClock, OnFrameHookRunsOncePerInterruptAfterTheFrameIsCounted) {
    TestShow t;
    auto& s = t.theShow();
    std::vector<uint16_t> countsSeen;
    s.kernel.onFrame = [&] { countsSeen.push_back(show::readFrameCounter(s)); };
    show::startFrameClock(s);
    for (int i = 0; i < 5; ++i) show::waitFrame(s);
    show::stopFrameClock(s);
    EXPECT_EQ(countsSeen, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
}

TEST(KeyboardHandler, OnlyEscapeMakeSetsTheFlagAndNothingReachesTheBios) {
    TestShow t;
    auto& s = t.theShow();
    auto& m = t.machine();
    const machine::InterruptVector bios = m.getVector(machine::kKeyboardVector);
    show::startFrameClock(s);
    show::hookKeyboard(s);
    const uint64_t frame = m.framesCompleted();
    m.scheduleKey(machine::Key::Enter, frame + 1);
    m.scheduleKey(machine::Key::Up, frame + 20);
    for (int i = 0; i < 40; ++i) show::waitFrame(s);
    EXPECT_EQ(s.kernel.EscapeFlag, 0);  // other keys and releases are ignored

    m.scheduleKey(machine::Key::Escape, m.framesCompleted() + 1);
    m.scheduleKey(machine::Key::Escape, m.framesCompleted() + 20);
    for (int i = 0; i < 40; ++i) show::waitFrame(s);
    EXPECT_EQ(s.kernel.EscapeFlag, 1);

    show::unhookKeyboard(s);
    EXPECT_TRUE(m.getVector(machine::kKeyboardVector) == bios);
    EXPECT_FALSE(m.keyAvailable());  // the swallowed keys never reached the BIOS buffer
    show::stopFrameClock(s);
}

TEST(KeyboardHandler, ScriptedKeysArriveInFrameOrderWhateverOrderTheyWereScheduledIn) {
    TestShow t;
    auto& m = t.machine();
    using machine::Key;
    // Scheduled last first, as a long --keys script may list them; two in one frame keep their order.
    m.scheduleKey(Key::Escape, 60);
    m.scheduleKey(Key::Right, 40);
    m.scheduleKey(Key::Enter, 50);
    m.scheduleKey(Key::Left, 30);
    m.scheduleKey(Key::Up, 10);
    m.scheduleKey(Key::Down, 10);
    EXPECT_TRUE(m.keyPressScheduled());
    for (const uint16_t word : {0x4800, 0x5000, 0x4B00, 0x4D00, 0x1C0D}) EXPECT_EQ(m.readKey(), word);
    // A key scheduled during the run, for a frame already past, comes at once and before later ones.
    m.scheduleKey(Key::Up, 0);
    EXPECT_EQ(m.readKey(), 0x4800);
    EXPECT_EQ(m.readKey(), 0x011B);
    EXPECT_FALSE(m.keyPressScheduled());
}

TEST(KeyboardHandler, BiosBufferFillsWhenNotHooked) {
    TestShow t;
    auto& m = t.machine();
    m.scheduleKey(machine::Key::Up, 1);
    m.scheduleKey(machine::Key::Enter, 10);
    EXPECT_EQ(m.readKey(), 0x4800);
    EXPECT_EQ(m.readKey(), 0x1C0D);
}

}  // namespace
