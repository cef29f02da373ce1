/*
 * Tests the fireworks part's steps: ball updates and bursts, shade dimming, building and drawing
 * particle chains per plane, a run over the data file's particle tables, and the whole part
 * through CueHarness. Data keeps every array the steps read and write in plain vectors and passes
 * them in a FireworkData view whose third pointer is null. Particle records are kRecordBytes long,
 * with little-endian 16-bit fields at kX, kY, kVx and kVy that field and set read and write.
 * updateBalls and moveParticles run without a machine; buildPlaneChains, drawPlaneChains and
 * eraseFireworkPage draw to a machine set to unchained mode.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "cue_harness.h"
#include "kernel/unchained_mode.h"
#include "parts/04_fireworks/fireworks.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

using namespace show::fireworks;

// The part's data in plain vectors, for the steps that need no machine.
struct Data {
    std::vector<uint8_t> particles = std::vector<uint8_t>(kParticles * kRecordBytes, 0);
    // Shades start at 0x3F; the tests read the low six bits as brightness and the top two as the
    // colour group.
    std::vector<uint8_t> shades = std::vector<uint8_t>(kParticles, 0x3F);
    std::vector<uint8_t> velocities = std::vector<uint8_t>(kParticlesPerBall * 4, 0);
    std::vector<uint8_t> chainLinks = std::vector<uint8_t>(kParticles * 2, 0);
    std::vector<uint8_t> pixelAddresses = std::vector<uint8_t>(2 * kPixelListBytes, 0);
    FireworkData view{particles.data(), shades.data(), nullptr, velocities.data(), chainLinks.data(), pixelAddresses.data()};

    uint16_t field(int particle, int offset) const {
        const uint8_t* p = &particles[particle * kRecordBytes + offset];
        // Little-endian 16-bit read at a record offset.
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    void set(int particle, int offset, uint16_t value) {
        particles[particle * kRecordBytes + offset] = static_cast<uint8_t>(value);
        particles[particle * kRecordBytes + offset + 1] = static_cast<uint8_t>(value >> 8);
    }
};
// Byte offsets of x, y, vx and vy within a particle record.
constexpr int kX = 0, kY = 2, kVx = 4, kVy = 6;

TEST(FireworkBurst, LeadColumnIsTestedUnsigned) {
    const std::vector<std::pair<uint16_t, bool>> cases{
        {0x0000, true}, {0x04FF, true}, {0x0500, true}, {0x0501, false}, {0x7FFF, false}, {0x8000, false}, {0xFFFF, false}};
    for (const auto& [leadX, bursts] : cases) {
        Data data;
        // Ball 0's particles and every other ball's lead start at 0x2000; only ball 0's lead then
        // gets the tested x, so only bit 0 of BallBurst can change.
        for (int j = 0; j < kParticlesPerBall; ++j) data.set(j, kX, 0x2000);  // other balls stay far right
        for (int b = 1; b < kBalls; ++b) data.set(b * kParticlesPerBall, kX, 0x2000);
        data.set(0, kX, leadX);
        data.velocities[4 * 7] = 9;  // pair 7: vx 9, vy -3
        data.velocities[4 * 7 + 2] = 0xFD, data.velocities[4 * 7 + 3] = 0xFF;
        FireworkState state;
        updateBalls(state, data.view);
        EXPECT_EQ((state.BallBurst & 1) != 0, bursts) << "lead x " << leadX;
        EXPECT_EQ(state.BallBurst & 0xFE, 0) << "lead x " << leadX;
        // On a burst, particle 7 takes velocity pair 7, so the pairs are given out by particle
        // index.
        if (bursts) {
            EXPECT_EQ(data.field(7, kVx), 9);
            EXPECT_EQ(data.field(7, kVy), 0xFFFD);
        }
    }
}

TEST(FireworkBalls, ShareTheLeadsSpeedAndBounceAt44) {
    Data data;
    for (int i = 0; i < kParticles; ++i) data.set(i, kX, 0x2000);
    // The lead's vy of 42 plus gravity gives 43, and particle 5's own 7 is replaced with the
    // lead's speed.
    data.set(0, kVy, 42);
    data.set(5, kVy, 7);
    FireworkState state;
    updateBalls(state, data.view);
    EXPECT_EQ(data.field(0, kVy), 43);
    EXPECT_EQ(data.field(5, kVy), 43) << "every particle of the ball takes the lead's speed";
    // A second update reaches 44, where the ball bounces to -42, checked on particle 319, the
    // ball's last; particle 320 starts the next ball and only gains 1 per update.
    updateBalls(state, data.view);
    EXPECT_EQ(static_cast<int16_t>(data.field(319, kVy)), -42);
    EXPECT_EQ(data.field(320, kVy), 2) << "the next ball keeps its own speed";
}

TEST(FireworkBurst, BrightnessStepsDownEveryFourthIterationWhateverTheBurstFrame) {
    Data data;
    for (int i = 0; i < kParticles; ++i) data.set(i, kX, 0x2000);
    // Particle 0 is in group 0x40 with brightness 5; particle 1 is in group 0x80 with brightness
    // 0.
    data.shades[0] = 0x40 | 5;
    data.shades[1] = 0x80 | 0;
    FireworkState state;
    state.BallBurst = 1;
    std::vector<int> brightness;
    for (int tick = 0; tick < 12; ++tick) {
        state.FireworkTick = static_cast<uint8_t>(tick + 1);  // burst one iteration before tick 0 would be
        updateBalls(state, data.view);
        brightness.push_back(data.shades[0] & 0x3F);
        EXPECT_EQ(data.shades[0] & 0xC0, 0x40) << "the colour group never changes";
        EXPECT_EQ(data.shades[1], 0x80) << "a dark particle stays dark";
    }
    // Ticks 1 to 12: steps at 4, 8 and 12.
    EXPECT_EQ(brightness, (std::vector<int>{5, 5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2}));
    EXPECT_EQ(static_cast<int16_t>(data.field(0, kVy)), 12) << "gravity adds 1 a frame";
}

TEST(FireworkChains, LowerIndexIsDrawnLastAndSkippedParticlesKeepTheirAddress) {
    testing_support::TestShowOf<show::MusicContext> test;
    show::setUnchainedMode(test.theShow());
    Data data;
    for (int i = 0; i < kParticles; ++i) data.set(i, kX, 3000);  // off the screen
    // Particles 3 and 9 on pixel (10, 20); particle 4 dark; particle 6 below the screen.
    for (int i : {3, 9, 4}) data.set(i, kX, 10 * 8 + 5), data.set(i, kY, 20 * 8 + 2);
    data.shades[3] = 0x21;
    data.shades[9] = 0x22;
    data.shades[4] = 0x40;
    // Particle 6 lies below the screen; its address slot is preset to 0x1234 to show that it is
    // left as it was.
    data.set(6, kX, 0), data.set(6, kY, 1600);
    data.pixelAddresses[2 * 6] = 0x34, data.pixelAddresses[2 * 6 + 1] = 0x12;
    FireworkState state;
    buildPlaneChains(state, data.view);
    drawPlaneChains(test.theShow(), state, data.view);
    // Unchained layout: 80 bytes per row and four pixels per byte address, one per plane, so pixel
    // (10, 20) is byte 20 * 80 + 2 in plane 2.
    const uint16_t address = 20 * 80 + 10 / 4;
    EXPECT_EQ(test.machine().vga().state().planeByte(10 % 4, address), 0x21) << "particle 3 shows over particle 9";
    EXPECT_EQ(data.pixelAddresses[2 * 6] | (data.pixelAddresses[2 * 6 + 1] << 8), 0x1234) << "kept";
    // Chains are headed per plane: plane 2's chain starts with 9, pushed after 3, and plane 0 has
    // no particle.
    EXPECT_EQ(state.ChainHeads[2], 9) << "the last pushed heads the chain";
    EXPECT_EQ(state.ChainHeads[0], kEndOfChain);

    // Erasing clears the pixels that the chains drew.
    eraseFireworkPage(test.theShow(), state, data.view);
    EXPECT_EQ(test.machine().vga().state().planeByte(10 % 4, address), 0);
}

TEST(FireworkDesign, BallsBounceOnTheScreenAndBurstOneAfterAnotherDuringThePart) {
    // Reads the particle, velocity and shade tables from the data file at fixed offsets.
    std::ifstream file(std::string(RETRACE_DATA_DIR) + "/FILELINK.LNK", std::ios::binary);
    Data data;
    file.seekg(0x77936);
    file.read(reinterpret_cast<char*>(data.particles.data()), static_cast<std::streamsize>(data.particles.size()));
    file.seekg(0x7D4B6);
    file.read(reinterpret_cast<char*>(data.velocities.data()), static_cast<std::streamsize>(data.velocities.size()));
    file.seekg(0x7C936);
    file.read(reinterpret_cast<char*>(data.shades.data()), static_cast<std::streamsize>(data.shades.size()));
    ASSERT_TRUE(file);
    // The part's own steps, as its loop runs them.
    FireworkState state;
    std::vector<int> burstFrames(kBalls, -1);
    // 531 frames, the part's length, each one ball update, one move and one tick, in the part's
    // order.
    for (int frame = 0; frame < 531; ++frame) {
        updateBalls(state, data.view);
        moveParticles(data.view);
        ++state.FireworkTick;
        for (int b = 0; b < kBalls; ++b) {
            if ((state.BallBurst & (1 << b)) && burstFrames[b] < 0) burstFrames[b] = frame;
            if (state.BallBurst & (1 << b)) continue;
            const uint16_t leadX = data.field(b * kParticlesPerBall, kX);
            const int16_t leadY = static_cast<int16_t>(data.field(b * kParticlesPerBall, kY));
            // A ball is checked only before it bursts and while its lead is left of kScreenLimitX.
            if (leadX < kScreenLimitX) {
                // The lead's y plus 10 pixels (80 eighths) must stay above kScreenLimitY.
                EXPECT_LT(leadY + 10 * 8, kScreenLimitY) << "ball " << b << " below the screen in frame " << frame;
            }
        }
    }
    for (int b = 0; b < kBalls; ++b) {
        // Each ball bursts no earlier than frame 40 and at least 20 frames after the ball before
        // it.
        EXPECT_GE(burstFrames[b], 40) << "ball " << b << " is seen before it bursts";
        if (b > 0) {
            EXPECT_GE(burstFrames[b], burstFrames[b - 1] + 20) << "ball " << b;
        }
    }
    // Bursts fall off the screen about 70 frames after they open: the last one should fill the
    // part's end, and still have time to open.
    EXPECT_GE(burstFrames.back(), 531 - 120) << "the part's end is not left empty";
    EXPECT_LT(burstFrames.back(), 531 - 50) << "the last burst has time to open";
}

TEST(Fireworks, RunsAtItsCueFor531Frames) {
    // Order 7 at row 0x30 from frame 10, then row 0x90 from frame 20, where the part sees its cue.
    later_parts::CueHarness harness({{10, 7, 0x30}, {20, 7, 0x90}}, later_parts::referenceFrameNumbers("04_fireworks"));
    ASSERT_TRUE(harness.runPart(show::runFireworks, 2000));
    // The cue is seen at frame 20; 531 iterations of one frame each follow.
    EXPECT_EQ(harness.returnFrame, 21u + 531u);
    // The largest free DOS block is back to its size on entry, so every block the part took was
    // released.
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore) << "all five blocks freed";
    later_parts::checkReferenceFrames("04_fireworks", harness);
}

}  // namespace
