#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/test_show.h"

namespace {

using TestShow = testing_support::TestMachine;
using testing_support::TestShowOptions;

TEST(DosMemory, FirstFitSplitMergeAndLargestBlock) {
    TestShowOptions options;
    options.freeMemoryKb = 100;  // 1900h paragraphs
    TestShow t(options);
    auto& dos = t.machine().dos();
    EXPECT_EQ(dos.largestFreeBlock(), 0x1900);
    const auto a = dos.allocate(0x0100);
    const auto b = dos.allocate(0x0200);
    const auto c = dos.allocate(0x0300);
    ASSERT_FALSE(a.carry || b.carry || c.carry);
    EXPECT_EQ(b.ax, a.ax + 0x101);  // allocated part first, one MCB paragraph between blocks
    EXPECT_EQ(c.ax, b.ax + 0x201);

    const auto tooBig = dos.allocate(0x1900);
    EXPECT_TRUE(tooBig.carry);
    EXPECT_EQ(tooBig.ax, machine::kDosNotEnoughMemory);
    EXPECT_EQ(tooBig.bx, 0x1900 - 0x600 - 3);  // what is left after the three blocks

    ASSERT_FALSE(dos.free(a.ax).carry);
    ASSERT_FALSE(dos.free(b.ax).carry);
    // The two freed neighbours merge into one block of 301h paragraphs: first fit takes it.
    const auto merged = dos.allocate(0x0301);
    ASSERT_FALSE(merged.carry);
    EXPECT_EQ(merged.ax, a.ax);
}

TEST(DosMemory, FreeRefusesWhatItDidNotHandOut) {
    TestShow t;
    auto& dos = t.machine().dos();
    const auto block = dos.allocate(0x10);
    ASSERT_FALSE(block.carry);
    const auto inside = dos.free(static_cast<uint16_t>(block.ax + 1));
    EXPECT_TRUE(inside.carry);
    EXPECT_EQ(inside.ax, machine::kDosInvalidBlock);
    EXPECT_TRUE(dos.free(0x0001).carry);
    EXPECT_FALSE(dos.free(block.ax).carry);
    EXPECT_FALSE(dos.free(block.ax).carry);  // freeing a free block succeeds
}

TEST(DosMemory, EnvironmentReachedThroughThePrefix) {
    TestShowOptions options;
    options.environment = {"A=1", "ULTRASND=220"};
    TestShow t(options);
    auto& memory = t.machine().memory();
    const uint16_t environment =
        memory.read16(machine::linearAddress(t.machine().dos().pspSegment(), 0x2C));
    std::string block;
    for (uint32_t i = 0; i < 20; ++i) block += static_cast<char>(memory.read8(machine::linearAddress(environment, 0) + i));
    EXPECT_EQ(block.substr(0, 18), std::string("A=1\0ULTRASND=220\0\0", 18));
}

TEST(DosFiles, OpenReadSeekClose) {
    TestShow t;
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    t.scratch.write("Data.Bin", bytes);
    auto& dos = t.machine().dos();
    const auto handle = dos.open("DATA.BIN", 0);  // names match whatever the case
    ASSERT_FALSE(handle.carry);
    EXPECT_EQ(handle.ax, 5);
    const uint16_t segment = dos.allocate(0x20).ax;

    const auto seek = dos.seek(handle.ax, 0, 250);
    EXPECT_EQ(seek.ax, 250);
    EXPECT_EQ(seek.dx, 0);
    const auto read = dos.read(handle.ax, 100, segment, 0);
    EXPECT_EQ(read.ax, 50);  // short near the end
    EXPECT_EQ(t.machine().memory().ram(segment)[0], 250);
    EXPECT_EQ(dos.read(handle.ax, 100, segment, 0).ax, 0);  // at the end
    EXPECT_EQ(dos.seek(handle.ax, 1, -10).ax, 290);
    EXPECT_EQ(dos.read(handle.ax, 4, segment, 0).ax, 4);
    EXPECT_EQ(t.machine().memory().ram(segment)[3], 293 & 0xFF);

    EXPECT_FALSE(dos.close(handle.ax).carry);
    EXPECT_EQ(dos.close(handle.ax).ax, machine::kDosInvalidHandle);
    EXPECT_EQ(dos.read(handle.ax, 1, segment, 0).ax, machine::kDosInvalidHandle);
}

TEST(DosFiles, OnlyPlainNamesInTheCurrentFolderOpen) {
    TestShow t;
    t.scratch.write("A.BIN", {1});
    auto& dos = t.machine().dos();
    EXPECT_EQ(dos.open("MISSING.BIN", 0).ax, machine::kDosFileNotFound);
    for (const char* name : {"../A.BIN", "..\\A.BIN", "C:A.BIN", "/etc/passwd", ".."})
        EXPECT_EQ(dos.open(name, 0).ax, machine::kDosPathNotFound) << name;
    EXPECT_EQ(dos.open("A.BIN", 1).ax, machine::kDosAccessDenied);  // read-only folder
}

TEST(DosConsole, PrintStringStopsAtTheDollar) {
    TestShow t;
    t.machine().dos().printString("ab$cd");
    t.machine().dos().printChar('!');
    EXPECT_EQ(t.console, "ab!");
}

TEST(Interrupts, DeliveredOnlyWhileTheFlagIsSet) {
    TestShow t;
    auto& m = t.machine();
    int ticks = 0;
    m.setVector(machine::kTimerVector, machine::InterruptVector([&] {
        ++ticks;
        m.out8(0x20, 0x20);
    }));
    m.out8(0x43, 0x30);
    m.out8(0x40, 10);
    m.out8(0x40, 0);
    m.cli();
    for (int i = 0; i < 100; ++i) m.spin();
    EXPECT_EQ(ticks, 0);
    m.sti();  // the latched request is taken at once
    EXPECT_EQ(ticks, 1);
}

// Waiting for an interrupt by jumping to the next device event, or straight to the next timer
// edge or frame end, must end each wait at the very picosecond that polling pass by pass does,
// whichever interrupt ends it: the timer's, or the keyboard's for keys pressed at frame ends.
TEST(Interrupts, WaitingToTheNextEventEndsWhereSinglePassesEnd) {
    enum class Wait { Pass, ToEvent, ToInterrupt };
    const auto waits = [](Wait wait) {
        TestShow t;
        auto& m = t.machine();
        bool ready = false;
        m.setVector(machine::kTimerVector, machine::InterruptVector([&] {
            ready = true;
            m.in8(0x3DA);
            m.out8(0x20, 0x20);
        }));
        m.setVector(machine::kKeyboardVector, machine::InterruptVector([&] {
            ready = true;
            m.in8(0x60);
            m.out8(0x20, 0x20);
        }));
        m.out8(0x43, 0x36);  // square wave, 1,234 ticks
        m.out8(0x40, 0xD2);
        m.out8(0x40, 0x04);
        for (uint64_t frame = 3; frame < 40; frame += 7) m.scheduleKey(machine::Key::Enter, frame);
        std::vector<machine::Picoseconds> ends;
        for (int i = 0; i < 3000; ++i) {
            ready = false;
            while (!ready) {
                if (wait == Wait::Pass) m.spin();
                else if (wait == Wait::ToEvent) m.spinUntilEvent();
                else m.spinUntilInterrupt();
            }
            ends.push_back(m.now());
        }
        return std::pair{ends, m.framesCompleted()};
    };
    const auto [passEnds, passFrames] = waits(Wait::Pass);
    EXPECT_GT(passFrames, 40u) << "the waits ran across frames and keys";
    for (const Wait wait : {Wait::ToEvent, Wait::ToInterrupt}) {
        const auto [jumpEnds, jumpFrames] = waits(wait);
        EXPECT_EQ(jumpEnds, passEnds);
        EXPECT_EQ(jumpFrames, passFrames);
    }
}

// A frame limit stops a wait at the frame's end, wherever the next timer edge is.
TEST(Interrupts, WaitingStopsAtTheFrameLimit) {
    const auto stopTime = [](bool toInterrupt) {
        TestShow t;
        auto& m = t.machine();
        m.setVector(machine::kTimerVector, machine::InterruptVector([&] { m.out8(0x20, 0x20); }));
        m.cli();  // no interrupt ends the wait
        m.setFrameLimit(5);
        try {
            while (true) toInterrupt ? m.spinUntilInterrupt() : m.spin();
        } catch (const machine::FrameLimitReached&) {
        }
        EXPECT_EQ(m.framesCompleted(), 5u);
        return m.now();
    };
    EXPECT_EQ(stopTime(true), stopTime(false));
}

}  // namespace
