#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "layout/asset_layout.h"
#include "show/run_show.h"
#include "support/test_show.h"

namespace {

using TestShow = testing_support::TestShowOf<show::Show>;
using testing_support::TestShowOptions;

TEST(BetweenParts, EscapeFadesTheMusicOverSixtyFiveFramesAndEndsInTextMode) {
    TestShow t;
    auto& s = t.theShow();
    show::hookKeyboard(s);
    show::startFrameClock(s);
    show::waitFrame(s);
    s.kernel.EscapeFlag = 1;
    static bool partRan;
    partRan = false;
    const uint16_t before = show::readFrameCounter(s);
    std::vector<int> volumes;
    t.onFrame = [&](const machine::MonitorFrame&) { volumes.push_back(s.music.MasterVolume); };
    const auto code = t.runUntilExit([&] { show::betweenParts(s, [](show::MusicContext&) { partRan = true; }); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(partRan);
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
        "seek 5 method 0 " + std::to_string(layout::kModuleOffset),  // to the module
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
    for (const auto& call : expected) {
        at = std::find(at, t.services.end(), call);
        ASSERT_NE(at, t.services.end()) << "missing or out of order: " << call;
        ++at;
    }
}

}  // namespace
