/*
 * Tests the set-up screen. Each test puts the show in the state start-up leaves before calling the
 * screen, then types scheduled keys and runs the screen. They check how the arrow keys move the
 * card port and the picture centring within their limits, and what Enter does on a port, on no
 * sound and on detection. They also check the faded-in picture and palette read from the asset
 * file, which menu rows are lit, Escape's exit to text mode, and the message and exit code when
 * memory is short.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kernel/unchained_mode.h"
#include "show/setup_screen.h"
#include "support/test_show.h"

namespace {

using machine::Key;
using TestShow = testing_support::TestShowOf<show::Show>;
using testing_support::TestShowOptions;

constexpr uint64_t kFirstKeyFrame = 5;  // keys typed during the fade-in wait in the BIOS buffer
// The number of frames between one scheduled key and the next.
constexpr uint64_t kKeySpacing = 10;

// Reads the whole asset file so the tests can compare the screen's output with its bytes.
std::vector<uint8_t> assetFile() {
    std::ifstream in(std::string(RETRACE_DATA_DIR) + "/FILELINK.LNK", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A show at the point start-up calls the set-up screen: unchained mode, asset file open.
struct SetupRun {
    // The centring byte is written to the CRTC table before setUnchainedMode, so the mode is set
    // with that value. The arrow tests start from it: two Lefts from 0x54 give 0x56.
    explicit SetupRun(uint16_t port, uint8_t centring = 0x54) : t(options()) {
        auto& s = t.theShow();
        s.music.GusPort = port;
        s.kernel.UnchainedCrtcTable[4] = centring;
        show::setUnchainedMode(s);
        // The handle comes back in the ax register of the open call, and the screen reads its
        // picture and palette through it.
        s.kernel.AssetFileHandle = t.machine().dos().open("FILELINK.LNK", 0).ax;
    }
    static TestShowOptions options() {
        TestShowOptions o;
        o.dataDirectory = RETRACE_DATA_DIR;
        return o;
    }
    // Types the keys, runs the screen; the exit code if the program ended, nothing if the screen
    // returned (`returned` true) or was still waiting when the frame limit came.
    std::optional<int> run(const std::vector<Key>& keys, uint64_t frameLimit = 400) {
        // Keys are scheduled from the frames completed so far, so a second call to run types after
        // the first call's frames.
        uint64_t frame = t.machine().framesCompleted() + kFirstKeyFrame;
        for (Key key : keys) {
            t.machine().scheduleKey(key, frame);
            frame += kKeySpacing;
        }
        return t.runUntilExit(
            [&] {
                show::runSetupScreen(t.theShow());
                // This is reached only when the screen returns normally; an exit or the frame
                // limit leaves runUntilExit through an exception, and `returned` stays false.
                returned = true;
            },
            frameLimit);
    }
    uint16_t port() { return t.theShow().music.GusPort; }
    uint8_t centring() { return t.theShow().kernel.UnchainedCrtcTable[4]; }

    TestShow t;
    bool returned = false;
};

struct KeyCase {
    const char* name;
    uint16_t port;
    uint8_t centring;
    std::vector<Key> keys;  // Escape ends each case, so the values are read after a clean exit
    uint16_t expectedPort;
    uint8_t expectedCentring;
};

class SetupKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SetupKeys, MoveThePortAndTheCentringWithinTheirLimits) {
    const KeyCase& c = GetParam();
    SetupRun run(c.port, c.centring);
    auto keys = c.keys;
    keys.push_back(Key::Escape);
    EXPECT_EQ(run.run(keys), 0);
    EXPECT_EQ(run.port(), c.expectedPort);
    EXPECT_EQ(run.centring(), c.expectedCentring);
}

// Up lowers the port by 0x10 and Down raises it: 0x240 goes to 0x220 after two Ups. Between 0x200
// and 0x270 the menu wraps at both ends. From 0x280, which is outside the menu, Up goes to 0x270
// and Down goes on to 0x290. Left raises the centring by one up to 0x62, and Right lowers it by
// one down to 0x4F.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupKeys,
    ::testing::Values(KeyCase{"UpFromNoSoundWrapsToDetect", 0x200, 0x54, {Key::Up}, 0x270, 0x54},
                      KeyCase{"DownFromDetectWrapsToNoSound", 0x270, 0x54, {Key::Down}, 0x200, 0x54},
                      KeyCase{"UpTwice", 0x240, 0x54, {Key::Up, Key::Up}, 0x220, 0x54},
                      KeyCase{"UpFromOutsideTheMenu", 0x280, 0x54, {Key::Up}, 0x270, 0x54},
                      KeyCase{"DownFromOutsideTheMenuDoesNotWrap", 0x280, 0x54, {Key::Down}, 0x290, 0x54},
                      KeyCase{"LeftAtTheLeftLimitChangesNothing", 0x240, 0x62, {Key::Left}, 0x240, 0x62},
                      KeyCase{"RightAtTheRightLimitChangesNothing", 0x240, 0x4F, {Key::Right}, 0x240, 0x4F},
                      KeyCase{"LeftMovesThePictureLeft", 0x240, 0x61, {Key::Left}, 0x240, 0x62},
                      KeyCase{"RightMovesThePictureRight", 0x240, 0x50, {Key::Right}, 0x240, 0x4F},
                      KeyCase{"ManyLeftsStopAtTheLimit", 0x240, 0x5F,
                              {Key::Left, Key::Left, Key::Left, Key::Left, Key::Left}, 0x240, 0x62}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupScreen, FadesInThePictureInTheFourHundredLineModeWithTheBorderColour) {
    SetupRun run(0x240);
    // With no keys the screen keeps waiting, so the 100-frame limit ends the run and no exit code
    // comes back.
    EXPECT_FALSE(run.run({}, 100));  // waiting for a key
    const auto file = assetFile();
    // The picture is 320 by 400 bytes, which is 0x1F400, and a 768-byte palette follows it, ending
    // at 0x1F700.
    ASSERT_GE(file.size(), 0x1F700u);
    auto& m = run.t.machine();
    const auto& s = m.vga().state();
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(s.dac[i][k], file[0x1F400 + 3 * i + k]) << "DAC " << i;
    EXPECT_EQ(s.crtc[0x09], 0x00);
    EXPECT_EQ(s.ac[0x11], 0x38);
    // Pixel (x, y) of the picture at address 80y + x/4 of plane x mod 4, outside the menu.
    for (int y : {0, 77, 139, 300, 399})
        for (int x : {0, 1, 2, 3, 158, 319})
            ASSERT_EQ(s.planeByte(x % 4, static_cast<uint16_t>(80 * y + x / 4)), file[320 * y + x]) << x << "," << y;
}

// Whether the menu colours (60h up) of a row are all lit (true) or all unlit (false).
std::optional<bool> rowLit(SetupRun& run, int row) {
    // Menu row r spans the 17 picture lines from 140 + 17r to 156 + 17r. Picture colours below
    // 0x60 must show unchanged. Menu colours may differ only in bit 0x10, and that bit counts the
    // pixel as lit or unlit.
    const auto file = assetFile();
    const auto& s = run.t.machine().vga().state();
    int lit = 0, unlit = 0;
    for (int y = 140 + 17 * row; y < 157 + 17 * row; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t picture = file[320 * y + x];
            const uint8_t shown = s.planeByte(x % 4, static_cast<uint16_t>(80 * y + x / 4));
            if (picture < 0x60) {
                EXPECT_EQ(shown, picture);
                continue;
            }
            EXPECT_EQ(shown & 0xEF, picture & 0xEF);
            ((shown & 0x10) ? lit : unlit) += 1;
        }
    if (lit && !unlit) return true;
    if (unlit && !lit) return false;
    // A row with both lit and unlit pixels gives no answer.
    return std::nullopt;
}

TEST(SetupScreen, TheCurrentRowIsLitAndTheOthersShowTheirPictureColours) {
    // The row index is (port - 0x200) / 0x10, so Down from 0x230 gives 0x240 and lights row 4.
    SetupRun run(0x230);
    EXPECT_FALSE(run.run({Key::Down}, 100));
    EXPECT_EQ(run.port(), 0x240);
    EXPECT_EQ(rowLit(run, 4), true);
    EXPECT_EQ(rowLit(run, 3), false);
}

TEST(SetupScreen, EnterOnNoSoundSwitchesTheSoundOffAndReturns) {
    SetupRun run(0x200);
    EXPECT_FALSE(run.run({Key::Enter}));
    EXPECT_TRUE(run.returned);
    EXPECT_TRUE(run.t.theShow().music.SoundOff);
    EXPECT_EQ(run.port(), 0x200);
}

// After Enter the whole palette is black and the DAC ends at zero.
TEST(SetupScreen, EnterOnAPortReturnsWithThatPortAndTheFadedOutPalette) {
    SetupRun run(0x250);
    EXPECT_FALSE(run.run({Key::Enter}));
    EXPECT_TRUE(run.returned);
    EXPECT_FALSE(run.t.theShow().music.SoundOff);
    EXPECT_EQ(run.port(), 0x250);
    const auto& s = run.t.machine().vga().state();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.dac[i], (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.crtc[0x09], 0x00) << "the 400-row mode stays";
}

// With no card, detection sets the port to 0x200 and lights row 0. The screen then waits again
// instead of returning.
TEST(SetupScreen, EnterOnDetectRunsDetectionAndStaysWithTheFoundRowLit) {
    SetupRun run(0x270);  // no card in the machine: detection finds none
    EXPECT_FALSE(run.run({Key::Enter}, 200));
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.port(), 0x200);
    EXPECT_EQ(rowLit(run, 0), true);
    EXPECT_EQ(rowLit(run, 7), false);
    // A second Enter confirms: no sound.
    EXPECT_FALSE(run.run({Key::Enter}));
    EXPECT_TRUE(run.returned);
    EXPECT_TRUE(run.t.theShow().music.SoundOff);
}

// After Escape the misc register is 0x67 and CRTC 9 is 0x4F, with nothing printed.
TEST(SetupScreen, EscapeEndsTheProgramInTextModeWithExitCodeZeroAndNoMessage) {
    SetupRun run(0x240);
    EXPECT_EQ(run.run({Key::Escape}), 0);
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.t.machine().vga().state().misc, 0x67);
    EXPECT_EQ(run.t.machine().vga().state().crtc[0x09], 0x4F);
    EXPECT_EQ(run.t.console, "");
}

TEST(SetupScreen, ArrowKeysReprogramTheSyncStartAtOnce) {
    SetupRun run(0x240);
    EXPECT_FALSE(run.run({Key::Left, Key::Left}, 100));
    EXPECT_EQ(run.t.machine().vga().state().crtc[0x04], 0x56);
}

// 120 KB is 122880 bytes, less than the 0x1F700 (128768) bytes the screen asks for, so the screen
// stops with exit code 3. This test opens only the asset file and skips the unchained mode.
TEST(SetupScreen, TooLittleMemoryStopsWithTheMessageAndExitCode3) {
    TestShowOptions options = SetupRun::options();
    options.freeMemoryKb = 120;
    TestShow t(options);
    t.theShow().kernel.AssetFileHandle = t.machine().dos().open("FILELINK.LNK", 0).ax;
    EXPECT_EQ(t.runUntilExit([&] { show::runSetupScreen(t.theShow()); }), 3);
    EXPECT_NE(t.console.find("Impossible to allocate 1F700h bytes"), std::string::npos) << t.console;
}

}  // namespace
