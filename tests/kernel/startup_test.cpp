/*
 * Tests start-up: scanEnvironment's choice of GusPort, betweenParts' handling of Escape, the order
 * of services runShow calls, and the allocator and hex printer. ScanEnvironment is parameterised
 * by a list of environment strings and the port expected from them. The betweenParts and runShow
 * tests drive a whole run through runUntilExit and use t.onFrame, called once per displayed frame,
 * to sample state or to schedule keys. The runShow test reads the data files from RETRACE_DATA_DIR
 * and checks the services log as an ordered subsequence.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "kernel/startup.h"
#include "support/test_show.h"

namespace {

using testing_support::TestShow;
using testing_support::TestShowOptions;

struct EnvironmentCase {
    std::vector<std::string> environment;
    uint16_t expectedPort;
};

class ScanEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

// In each case the middle hex digit comes from the text after "ULTRASND=", as 240 gives 240h; with
// no such text anywhere, the port is 270h.
TEST_P(ScanEnvironment, SetsGusPortFromTheSecondCharacterAfterTheEqualsSign) {
    TestShowOptions options;
    options.environment = GetParam().environment;
    TestShow t(options);
    show::scanEnvironment(t.theShow());
    EXPECT_EQ(t.theShow().kernel.GusPort, GetParam().expectedPort);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanEnvironment,
    ::testing::Values(
        EnvironmentCase{{"ULTRASND=240,3,3,7,5"}, 0x240},
        EnvironmentCase{{"ULTRASND=220,1,1,11,5"}, 0x220},
        EnvironmentCase{{}, 0x270},                                   // no variable: detection row
        EnvironmentCase{{"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"}, 0x270},
        EnvironmentCase{{"ULTRASND=200,3,3,7,5"}, 0x200},             // no sound
        EnvironmentCase{{"ULTRASND=270,3,3,7,5"}, 0x270},             // detect
        EnvironmentCase{{"ULTRASND=280"}, 0x280},
        EnvironmentCase{{"ULTRASND=290"}, 0x290},
        EnvironmentCase{{"ULTRASND=2A0"}, 0x210},                     // letters are not hex digits
        EnvironmentCase{{"PATH=C:\\", "ULTRASND=250,3"}, 0x250},      // later string
        EnvironmentCase{{"MYULTRASND=230,1"}, 0x230},                 // inside another name
        EnvironmentCase{{"X=ULTRASND=260"}, 0x260},                   // inside another value
        EnvironmentCase{{"ULTRASND=210", "ULTRASND=250"}, 0x210}));   // the first match wins

TEST(BetweenParts, EscapeFadesTheMusicOverSixtyFiveFramesAndEndsInTextMode) {
    TestShow t;
    auto& s = t.theShow();
    show::hookKeyboard(s);
    show::startFrameClock(s);
    show::waitFrame(s);
    s.kernel.EscapeFlag = 1;
    // The part passed to betweenParts is a lambda that captures nothing, so it can only reach a
    // variable with static storage; it is reset on the next line because a static keeps its value
    // between runs of the test.
    static bool partRan;
    partRan = false;
    const uint16_t before = show::readFrameCounter(s);
    std::vector<int> volumes;
    // One volume is recorded per displayed frame, so the list traces the fade frame by frame.
    t.onFrame = [&](const machine::MonitorFrame&) { volumes.push_back(s.music.MasterVolume); };
    const auto code = t.runUntilExit([&] { show::betweenParts(s, [](show::Show&) { partRan = true; }); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(partRan);
    // The fade takes 65 frames from the Escape to the exit.
    EXPECT_EQ(static_cast<uint16_t>(show::readFrameCounter(s) - before), 65);
    EXPECT_EQ(s.music.MasterVolume, 0);
    EXPECT_TRUE(std::is_sorted(volumes.rbegin(), volumes.rend()));  // falling, one step a frame
    EXPECT_EQ(t.services.back(), "terminate 0");
    EXPECT_NE(std::find(t.services.begin(), t.services.end(), "video mode 3"), t.services.end());
    EXPECT_FALSE(s.kernel.frameClockInstalled);
    EXPECT_FALSE(s.kernel.keyboardHooked);
}

// Start-up does its steps in a fixed order; this is the order of the services it calls, on the
// forged data with Enter on the set-up screen and Escape as soon as the first part runs.
TEST(StartUp, CallsItsServicesInOrder) {
    TestShowOptions options;
    options.dataDirectory = RETRACE_DATA_DIR;
    TestShow t(options);
    auto& s = t.theShow();
    t.machine().scheduleKey(machine::Key::Enter, 150);
    bool escapeScheduled = false;
    // As soon as the show reaches part 1, Escape is scheduled for the next frame; the flag ensures
    // it is scheduled only once, although this callback runs on every frame.
    t.onFrame = [&](const machine::MonitorFrame& frame) {
        if (s.currentPart == 1 && !escapeScheduled) {
            t.machine().scheduleKey(machine::Key::Escape, frame.number + 1);
            escapeScheduled = true;
        }
    };
    const auto code = t.runUntilExit([&] { show::runShow(s); }, 20000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    const std::vector<std::string> expected{
        "video mode 19",                            // unchained mode
        "open FILELINK.LNK -> 5",                   // first open
        "seek 5 method 0 " + std::to_string(show::kModuleOffset),  // to the module
        "close 5",                                  // the loader closes it
        "open FILELINK.LNK -> 5",                   // second open
        "get vector 9", "set vector 9",             // keyboard
        "get vector 8", "set vector 8",             // frame clock
        "set vector 9",                             // shutdown: keyboard back
        "set vector 8",                             // then the timer
        "close 5",
        "video mode 3",
        "terminate 0",
    };
    // Each expected call appears, in this order (other calls may come between them).
    auto at = t.services.begin();
    // The search resumes just after the previous match, so an entry listed twice, such as the open
    // of FILELINK.LNK or "set vector 9", must be found as two separate calls.
    for (const auto& call : expected) {
        at = std::find(at, t.services.end(), call);
        ASSERT_NE(at, t.services.end()) << "missing or out of order: " << call;
        ++at;
    }
}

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
    // 1F70h paragraphs is 1F700h bytes, against 10000h bytes free.
    const auto code = t.runUntilExit([&] { show::allocParagraphs(s, 0x1F70); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(t.console,
              "Impossible to allocate 1F700h bytes of conventional memory.\r\n"
              "There's only 10000h bytes of conventional memory free.\r\n"
              "Exitcode 03h.\r\n");
    EXPECT_TRUE(m.getVector(machine::kTimerVector) == biosTimer);
    EXPECT_TRUE(m.getVector(machine::kKeyboardVector) == biosKeyboard);
    // After the refusal, the PIT is back in mode 3, the mode the machine has once the clock stops.
    EXPECT_EQ(m.pit().mode(), 3);
}

TEST(AllocParagraphs, RefusalBeforeTheClockRunsLeavesVectorsAlone) {
    TestShowOptions options;
    options.freeMemoryKb = 64;
    TestShow t(options);
    auto& m = t.machine();
    const machine::InterruptVector biosTimer = m.getVector(machine::kTimerVector);
    // 4000h paragraphs is 40000h bytes; the frame clock was never started, so the timer vector
    // must still be the BIOS one.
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
    // The second 1000h-paragraph block starts at or above the end of the first.
    EXPECT_GE(b, a + 0x1000);
}

TEST(PrintHexWord, FourUpperCaseDigitsWithLeadingZeros) {
    TestShow t;
    // Printed back to back, so each value must take exactly four digits.
    for (uint16_t value : {0x0000, 0x00AB, 0x1F70, 0xFFFF}) show::printHexWord(t.theShow(), value);
    EXPECT_EQ(t.console, "000000AB1F70FFFF");
}

}  // namespace
