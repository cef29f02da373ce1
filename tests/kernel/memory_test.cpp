/*
 * Tests the conventional-memory allocator, the hex printer and the shutdown path on the simulated
 * machine that TestShow builds. Calls that end the program run inside runUntilExit, which returns
 * the exit code; printed text is collected in t.console. The refusal tests hook the keyboard and
 * start the frame clock first, so a refusal must also put back both BIOS vectors and PIT mode 3.
 * The shutdown test notes how many services had been logged when its hook ran and checks only the
 * calls made after that point.
 */
#include "kernel/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/frame_clock.h"
#include "kernel/shutdown.h"
#include "support/test_show.h"

namespace {

using TestShow = testing_support::TestShowOf<show::KernelContext>;
using testing_support::TestShowOptions;

TEST(AllocParagraphs, RefusalPrintsTheThreeLinesAndExitsWithCodeThree) {
    TestShowOptions options;
    options.freeMemoryKb = 64;  // 1000h paragraphs
    TestShow t(options);
    auto& s = t.theShow();
    auto& m = t.machine();
    const machine::InterruptVector biosTimer = m.getVector(machine::kTimerVector);
    const machine::InterruptVector biosKeyboard = m.getVector(machine::kKeyboardVector);
    show::hookKeyboard(s);
    show::startFrameClock(s);
    // 1F70h paragraphs of 16 bytes is 1F700h bytes, more than the 10000h bytes (64 KB) left free,
    // so the request is refused.
    const auto code = t.runUntilExit([&] { show::allocParagraphs(s, 0x1F70); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(t.console,
              "Impossible to allocate 1F700h bytes of conventional memory.\r\n"
              "There's only 10000h bytes of conventional memory free.\r\n"
              "Exitcode 03h.\r\n");
    EXPECT_TRUE(m.getVector(machine::kTimerVector) == biosTimer);
    EXPECT_TRUE(m.getVector(machine::kKeyboardVector) == biosKeyboard);
    // Mode 3 is the PIT mode the machine is left in once the frame clock has been stopped.
    EXPECT_EQ(m.pit().mode(), 3);
}

TEST(AllocParagraphs, RefusalBeforeTheClockRunsLeavesVectorsAlone) {
    TestShowOptions options;
    options.freeMemoryKb = 64;
    TestShow t(options);
    auto& m = t.machine();
    const machine::InterruptVector biosTimer = m.getVector(machine::kTimerVector);
    // 4000h paragraphs is 40000h bytes, four times the 10000h bytes free.
    const auto code = t.runUntilExit([&] { show::allocParagraphs(t.theShow(), 0x4000); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    EXPECT_TRUE(m.getVector(machine::kTimerVector) == biosTimer);
    EXPECT_NE(t.console.find("Impossible to allocate 40000h bytes"), std::string::npos);
}

TEST(AllocParagraphs, GrantedBlocksAreDistinct) {
    TestShow t;
    const uint16_t a = show::allocParagraphs(t.theShow(), 0x1000);
    const uint16_t b = show::allocParagraphs(t.theShow(), 0x1000);
    // Two grants of 1000h paragraphs must not overlap: the second segment starts at least 1000h
    // above the first.
    EXPECT_GE(b, a + 0x1000);
}

TEST(PrintHexWord, FourUpperCaseDigitsWithLeadingZeros) {
    TestShow t;
    // The four values are printed with no separator, so each must take exactly four digits for the
    // joined string to match.
    for (uint16_t value : {0x0000, 0x00AB, 0x1F70, 0xFFFF}) show::printHexWord(t.theShow(), value);
    EXPECT_EQ(t.console, "000000AB1F70FFFF");
}

// The one shutdown sequence: handlers back, then the onShutDown hook with the clock already
// stopped, then the asset file closed and text mode.
TEST(RestoreMachine, RunsTheShutDownHookAfterTheClockStopsAndBeforeTheFileCloses) {
    TestShow t;
    auto& s = t.theShow();
    show::hookKeyboard(s);
    show::startFrameClock(s);
    bool clockRanAtHook = true;
    // Holds the size of the services log when the hook runs, so that only the calls made
    // afterwards are checked.
    size_t servicesAtHook = 0;
    s.kernel.onShutDown = [&] {
        clockRanAtHook = s.kernel.frameClockInstalled;
        servicesAtHook = t.services.size();
    };
    const auto code = t.runUntilExit([&] { show::shutDown(s); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(clockRanAtHook);
    EXPECT_FALSE(s.kernel.keyboardHooked);
    const std::vector<std::string> after(t.services.begin() + static_cast<std::ptrdiff_t>(servicesAtHook),
                                         t.services.end());
    ASSERT_GE(after.size(), 3u);
    // This is a prefix test, because the handle that follows "close" is not fixed by this test.
    EXPECT_EQ(after[0].rfind("close", 0), 0u) << after[0];
    EXPECT_EQ(after[1], "video mode 3");
    EXPECT_EQ(after[2], "terminate 0");
}

}  // namespace
