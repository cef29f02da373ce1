/*
 * Tests the rubber part in five areas: the quarter-sine table and the signed sine period built
 * from it, the keyframe stepper's counts and truncated fixed-point increments, and the column and
 * row stretch passes on host buffers. The last two are the exit path taken when freeing a DOS
 * block fails, and whole runs under the cue harness. StretchRig wires texture, sine and stretch
 * buffers into a RubberState. FailureRig brings a show to the state it is in during the part, so
 * the failure path can be checked to undo it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cue_harness.h"
#include "kernel/frame_clock.h"
#include "music/card_driver.h"
#include "parts/11_rubber/rubber.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

using show::KeyframeStep;
using show::RubberParam;
using show::RubberState;

// Reads entry `index` as a little-endian signed 16-bit word. The 65,536-byte buffer holds 32,768
// entries.
int16_t sineEntry(const std::vector<uint8_t>& sine, int index) {
    return static_cast<int16_t>(sine[2 * index] | (sine[2 * index + 1] << 8));
}

TEST(RubberSine, QuarterSineFollowsItsRule) {
    // Entry 1 is floor(255 * sin(π / 128)) = floor(6.26) = 6, which is the value the built sine
    // reaches at entry 128.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(show::QuarterSine[i], static_cast<int>(std::floor(255 * std::sin(i * M_PI / 128)))) << i;
    // The last entry is 254 rather than the 255 the rule gives. It is the peak that the built sine
    // reaches.
    EXPECT_EQ(show::QuarterSine[64], 254);
}

TEST(RubberSine, InterpolatesTheQuarterAndMirrorsItIntoAPeriod) {
    std::vector<uint8_t> sine(65536);
    show::buildRubberSine(sine.data());
    EXPECT_EQ(sineEntry(sine, 0), 0);
    // Each quarter-table step spreads over 128 entries, so one quarter spans 64 × 128 = 8192
    // entries.
    EXPECT_EQ(sineEntry(sine, 64), 3);    // halfway from 0 to 6
    EXPECT_EQ(sineEntry(sine, 128), 6);
    EXPECT_EQ(sineEntry(sine, 8191), 254);
    // The second quarter mirrors the first around 8191.5, so entry 16383 equals entry 0.
    EXPECT_EQ(sineEntry(sine, 16383), 0);
    EXPECT_EQ(sineEntry(sine, 16383 - 128), 6);
    // The second half is the first half negated.
    EXPECT_EQ(sineEntry(sine, 16384 + 128), -6);
    EXPECT_EQ(sineEntry(sine, 32767 - 128), -6);
    for (int n = 0; n < 8192; ++n) {
        ASSERT_EQ(sineEntry(sine, 16383 - n), sineEntry(sine, n));
        ASSERT_EQ(sineEntry(sine, 16384 + n), -sineEntry(sine, n));
    }
    // A 16-bit phase: the lowest bit is ignored, 65,536 units are a period.
    EXPECT_EQ(show::rubberSineAt(sine.data(), 257), 6);
    // The phase is shifted right once: 16384 becomes entry 8192, which mirrors entry 8191 and
    // gives 254.
    EXPECT_EQ(show::rubberSineAt(sine.data(), 16384), 254);
    // 49153 >> 1 = 24576 = 16384 + 8192, the negated peak.
    EXPECT_EQ(show::rubberSineAt(sine.data(), 49152 + 1), -254);
}

TEST(RubberKeyframes, TheWholePartIs2305StepsAndSixLoads) {
    RubberState state;
    int steps = 0, loads = 0;
    while (true) {
        // Each call is one step, one keyframe load, or the end. The two counts are kept apart.
        const KeyframeStep step = show::stepKeyframes(state);
        if (step == KeyframeStep::Ended) break;
        (step == KeyframeStep::Loaded ? loads : steps) += 1;
        // This guard stops the test if the stepper never ends.
        ASSERT_LT(steps, 5000);
    }
    EXPECT_EQ(steps, 2305);
    EXPECT_EQ(loads, 6);
    // Keyframe 5 moves over one step more than it lasts: the picture is not quite gone.
    auto largest = [&](RubberParam base, RubberParam swing) {
        int most = 0;
        for (int sine = -254; sine <= 254; ++sine)
            most = std::max(most, std::abs(state.value(base) + ((sine * state.value(swing)) >> 8)));
        return most;
    };
    EXPECT_LE(largest(RubberParam::columnBase, RubberParam::columnSwing), 1) << "column height";
    EXPECT_LE(largest(RubberParam::rowBase, RubberParam::rowSwing), 2) << "row width";
}

TEST(RubberKeyframes, IncrementsAreTruncatedTowardZero) {
    RubberState state;
    int loads = 0;
    while (loads < 3)
        if (show::stepKeyframes(state) == KeyframeStep::Loaded) {
            ++loads;
            const auto& base = state.RubberParams[static_cast<int>(RubberParam::columnBase)];
            const auto& swing = state.RubberParams[static_cast<int>(RubberParam::columnSwing)];
            if (loads == 1) {
                // The low 16 bits of the increment start the fraction.
                EXPECT_EQ(base.increment, 101606);  // 200 * 65536 / 129 = 101606.2
                EXPECT_EQ(base.fraction, 101606 & 0xFFFF);
            }
            if (loads == 2) {
                EXPECT_EQ(swing.increment, 17781);  // 35 * 65536 / 129 = 17781.08
            }
            if (loads == 3) {
                EXPECT_EQ(swing.increment, -17781) << "toward zero, not -17782";
                // Keyframe 1 moved the swing from 0 up to 35. It then starts back down by -17781 a
                // step.
                EXPECT_EQ(state.value(RubberParam::columnSwing), 35) << "keyframe 1 arrived at its target";
            }
        }
}

TEST(RubberKeyframes, ALoadDropsTheRestOfTheFramesSteps) {
    RubberState state;
    // Two steps remain in this keyframe, and the frame asks for five.
    state.KeyframeLeft = 2;
    state.StepsThisFrame = 5;
    EXPECT_EQ(show::stepKeyframesForFrame(state), KeyframeStep::Loaded);
    // The load ends this frame's work, so the new keyframe's 256 steps are untouched.
    EXPECT_EQ(state.KeyframeLeft, 256) << "no step of the new keyframe in this frame";
    EXPECT_EQ(state.MoveLeft, 129);
    state.StepsThisFrame = 3;
    EXPECT_EQ(show::stepKeyframesForFrame(state), KeyframeStep::Stepped);
    // The next frame takes three steps: 256 − 3 = 253.
    EXPECT_EQ(state.KeyframeLeft, 253);
}

// Buffers for the two stretch passes: a texture whose every pixel tells its row and column.
struct StretchRig {
    // Each texture pixel is r ^ (c * 7). The stretch buffer starts at 0xEE so any byte a pass
    // skips shows up.
    StretchRig() : texture(65536), sine(65536), stretch(65536, 0xEE) {
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) texture[256 * r + c] = static_cast<uint8_t>(r ^ (c * 7));
        show::buildRubberSine(sine.data());
        state.textureBuffer = texture.data();
        state.rubberSine = sine.data();
        state.stretchBuffer = stretch.data();
    }
    // Sets only `current`, the value a stretch pass reads, and leaves any keyframe increment
    // alone.
    void set(RubberParam p, int16_t v) { state.RubberParams[static_cast<int>(p)].current = v; }
    std::vector<uint8_t> texture, sine, stretch;
    RubberState state;
};

// With every parameter zero the column height is zero. Every byte must still be written, as 0.
TEST(RubberStretch, ZeroHeightLeavesColumnsBlack) {
    StretchRig rig;
    show::stretchColumns(rig.state);
    for (uint8_t b : rig.stretch) ASSERT_EQ(b, 0);
}

TEST(RubberStretch, NegativeHeightTurnsTheColumnUpsideDown) {
    StretchRig rig;
    // Height 256 takes buffer row r from texture row (r + 1) mod 256, as tested here. Height −256
    // reverses this, taking row 255 − r.
    rig.set(RubberParam::columnBase, 256);
    show::stretchColumns(rig.state);
    for (int r = 0; r < 256; ++r) ASSERT_EQ(rig.stretch[256 * r + 9], rig.texture[256 * ((r + 1) & 255) + 9]) << r;
    rig.set(RubberParam::columnBase, -256);
    show::stretchColumns(rig.state);
    for (int r = 0; r < 256; ++r) ASSERT_EQ(rig.stretch[256 * r + 9], rig.texture[256 * (255 - r) + 9]) << r;
}

// Height 100 leaves (256 − 100) / 2 = 78 black rows above and rows 178 to 255 black below.
TEST(RubberStretch, HalfHeightIsCentredWithBlackAboveAndBelow) {
    StretchRig rig;
    rig.set(RubberParam::columnBase, 100);
    show::stretchColumns(rig.state);
    for (int r = 0; r < 78; ++r) ASSERT_EQ(rig.stretch[256 * r], 0) << r;
    for (int r = 178; r < 256; ++r) ASSERT_EQ(rig.stretch[256 * r], 0) << r;
    // 2^24 / 100 = 167772: the first pixel samples texture row 2.56, the last 255.99.
    EXPECT_EQ(rig.stretch[256 * 78], rig.texture[256 * 2]);
    EXPECT_EQ(rig.stretch[256 * 177], rig.texture[256 * 255]);
}

// Width 256 on the 320-pixel screen starts at column (320 − 256) / 2 = 32. Column 31 and column
// 288 stay black.
TEST(RubberStretch, NegativeWidthMirrorsTheRow) {
    StretchRig rig;
    testing_support::TestShowOf<show::MusicContext> test;
    test.machine().setVideoMode(0x13);
    for (int c = 0; c < 256; ++c) rig.stretch[c] = static_cast<uint8_t>(c);
    auto screen = [&](int x) { return test.machine().memory().read8(0xA0000 + x); };
    rig.set(RubberParam::rowBase, 256);
    show::stretchRows(test.theShow(), rig.state);
    EXPECT_EQ(screen(31), 0);
    EXPECT_EQ(screen(32), 1);
    EXPECT_EQ(screen(287), 0) << "the 256th sample wraps to column 0";
    EXPECT_EQ(screen(288), 0);
    rig.set(RubberParam::rowBase, -256);
    // Resetting the fraction makes the mirrored pass start at the same sub-pixel as the first.
    rig.state.RowFraction = 0;
    show::stretchRows(test.theShow(), rig.state);
    EXPECT_EQ(screen(32), 255);
    EXPECT_EQ(screen(286), 1);
}

// A card with a voice running, the frame clock and keyboard hooked, as during the part.
struct FailureRig {
    // The card sits at port 0x240 with voice 3 looping, and the keyboard and frame clock are
    // hooked. The failure path must undo all of this.
    FailureRig() : test(withCard()) {
        auto& s = test.theShow();
        s.music.GusPort = 0x240;
        show::resetCard(s);
        show::selectVoice(s, 3);
        show::writeReg8(s, show::kRegVoiceControl, 0x08);  // looping, running
        show::hookKeyboard(s);
        show::startFrameClock(s);
    }
    static testing_support::TestShowOptions withCard() {
        testing_support::TestShowOptions options;
        options.cardPort = 0x240;
        return options;
    }
    // Selects the voice, then the control register with 0x80 set, and reads the byte back through
    // the 8-bit data port.
    uint8_t voiceControl(uint8_t voice) {
        machine::Gf1& chip = *test.machine().card();
        const auto now = test.machine().now();
        chip.write8(show::kCardVoiceSelectPort, voice, now);
        chip.write8(show::kCardRegisterSelectPort, 0x80 | show::kRegVoiceControl, now);
        return chip.read8(show::kCardData8Port, now);
    }
    testing_support::TestShowOf<show::MusicContext> test;
};

TEST(RubberFailure, ARefusedFreeEndsTheProgramWithAnErrorAndASilentCard) {
    FailureRig rig;
    ASSERT_NE(rig.voiceControl(3), show::kVoiceStop);
    auto& dos = rig.test.machine().dos();
    const std::array<uint16_t, 3> blocks{dos.allocate(0x100).ax, 0x0001 /* no block there */, dos.allocate(0x100).ax};
    // Runs the call until the program exits. The result holds the exit code when it does.
    const auto exit = rig.test.runUntilExit([&] { show::freeRubberBlocks(rig.test.theShow(), blocks); });
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, show::kRubberFreeFailedExitCode);
    EXPECT_NE(*exit, 0) << "a failure is not reported as success";
    EXPECT_NE(rig.test.console.find("memory allocation error!\r\n"), std::string::npos) << rig.test.console;
    // The card reset must stop the voice that the rig started.
    EXPECT_EQ(rig.voiceControl(3), show::kVoiceStop) << "the card was reset";
    EXPECT_FALSE(rig.test.theShow().kernel.frameClockInstalled);
    EXPECT_FALSE(rig.test.theShow().kernel.keyboardHooked);
    EXPECT_EQ(rig.test.machine().vga().state().crtc[0x09], 0x4F) << "back in text mode";
}

// With three real blocks the free succeeds and returns, and the program keeps running.
TEST(RubberFailure, FreedBlocksLetThePartReturn) {
    FailureRig rig;
    auto& dos = rig.test.machine().dos();
    const uint16_t largest = dos.largestFreeBlock();
    const std::array<uint16_t, 3> blocks{dos.allocate(0x1000).ax, dos.allocate(0x1000).ax, dos.allocate(0x1000).ax};
    bool returned = false;
    const auto exit = rig.test.runUntilExit([&] {
        show::freeRubberBlocks(rig.test.theShow(), blocks);
        returned = true;
    }, 10);
    EXPECT_FALSE(exit.has_value());
    EXPECT_TRUE(returned);
    // All three blocks are back, so the largest free block is as large as before.
    EXPECT_EQ(dos.largestFreeBlock(), largest);
    // The voice still runs: a successful free does not reset the card.
    EXPECT_NE(rig.voiceControl(3), show::kVoiceStop);
}

// The part on its own, from order 34 at monitor frame 20.
TEST(RubberPart, RunsAtItsCueGrowingSwingingTwistingAndShrinking) {
    const std::string part = "11_rubber";
    // Order 33 from frame 0 holds the part back. Order 34 at frame 20 is its cue.
    later_parts::CueHarness harness({{0, 33, 0}, {20, 34, 0}}, later_parts::referenceFrameNumbers(part));
    ASSERT_TRUE(harness.runPart(show::runRubber, 3000));
    // 2,305 steps, one a frame, from the cue.
    EXPECT_GE(harness.returnFrame, 20u + 2305 - 10);
    // The part should return within ten frames of 20 + 2305 = 2325.
    EXPECT_LE(harness.returnFrame, 20u + 2305 + 10);
    // Only the first component of each DAC entry is checked.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(harness.machine().vga().state().dac[i][0], 0) << "black at the end";
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore);
    later_parts::checkReferenceFrames(part, harness);
}

TEST(RubberPart, BeginsAtOnceWhenTheMusicIsAlreadyPastItsCue) {
    // Order 40 is past the cue, so the 2305 steps begin almost at frame 0.
    later_parts::CueHarness harness({{0, 40, 0}});
    ASSERT_TRUE(harness.runPart(show::runRubber, 3000));
    EXPECT_NEAR(static_cast<double>(harness.returnFrame), 2305.0, 12.0);
}

}  // namespace
