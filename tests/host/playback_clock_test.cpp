#include "host/window/playback_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace host {
namespace {

using machine::kPicosecondsPerSecond;
using machine::Picoseconds;

constexpr Picoseconds kMs = kPicosecondsPerSecond / 1000;
constexpr int64_t kRateHz = 44'100;
constexpr int64_t kChunkFrames = 512;
constexpr Picoseconds kLead = 60 * kMs;
constexpr Picoseconds kFramePeriod = 14'268'123'000;  // one monitor frame, 70.086 Hz

// A pull-model audio device that takes whole chunks from a queue at its own crystal's pace, which
// differs from the host's monotonic clock by `deviceSkew`, and a machine paced by PlaybackClock
// that produces one monitor frame of sound at a time. Returns the largest difference between the
// clock's position and the sound really playing, from one second in, over `seconds` of playback.
struct Simulation {
    double deviceSkew = 0;
    HostNanoseconds stallFrom = -1;  // the host stops producing for a while (an underrun)
    HostNanoseconds stallNs = 0;

    Picoseconds worstError = 0;
    Picoseconds lastError = 0;

    void run(double seconds) {
        PlaybackClock clock;
        const double deviceRate = static_cast<double>(kRateHz) * (1 + deviceSkew);  // frames per host second
        Picoseconds machineNow = 0;
        Picoseconds queuedUntil = 0;
        int64_t queuedFrames = 0;
        int64_t pulledFrames = 0;  // frames the device has taken from the queue
        double nextPullNs = 0;
        const auto endNs = static_cast<HostNanoseconds>(seconds * 1e9);
        for (HostNanoseconds now = 0; now < endNs; now += 500'000) {
            while (nextPullNs <= static_cast<double>(now)) {
                const int64_t taken = std::min(queuedFrames, kChunkFrames);
                queuedFrames -= taken;
                pulledFrames += taken;
                nextPullNs += static_cast<double>(kChunkFrames) * 1e9 / deviceRate;
            }
            clock.observe(heardTime(queuedUntil, queuedFrames, kChunkFrames + kChunkFrames / 2, kRateHz), now);
            const bool stalled = now >= stallFrom && now < stallFrom + stallNs;
            while (!stalled && waitBeforeRunning(machineNow, clock.position(now), kLead) == 0) {
                machineNow += kFramePeriod;
                const auto frames = static_cast<int64_t>(
                    static_cast<__int128>(machineNow) * kRateHz / kPicosecondsPerSecond) -
                    static_cast<int64_t>(static_cast<__int128>(queuedUntil) * kRateHz / kPicosecondsPerSecond);
                queuedFrames += frames;
                queuedUntil = machineNow;
            }
            // What really plays now: a double-buffered device plays the chunk before the one it
            // took last, running through it continuously.
            const double sinceLastPull =
                static_cast<double>(now) - (nextPullNs - static_cast<double>(kChunkFrames) * 1e9 / deviceRate);
            const double playing = static_cast<double>(pulledFrames - 2 * kChunkFrames) + sinceLastPull * deviceRate / 1e9;
            const auto truth = static_cast<Picoseconds>(std::max(playing, 0.0) / kRateHz * 1e12);
            const Picoseconds error = clock.position(now) - truth;
            lastError = error;
            if (now > 1'000'000'000) worstError = std::max(worstError, error < 0 ? -error : error);
        }
    }
};

TEST(PlaybackClockTest, FollowsAnAudioDeviceWhoseCrystalDiffersFromTheHostClock) {
    // Ten minutes with the device 0.5 % fast or slow: a monotonic clock would be 3 s off.
    for (const double skew : {0.0, 0.005, -0.005}) {
        Simulation simulation;
        simulation.deviceSkew = skew;
        simulation.run(600);
        EXPECT_LT(simulation.worstError, 20 * kMs) << "skew " << skew;
    }
}

TEST(PlaybackClockTest, ResynchronisesAfterAnUnderrun) {
    Simulation simulation;
    simulation.stallFrom = 5'000'000'000;
    simulation.stallNs = 400'000'000;  // the queue runs dry; the device plays silence
    simulation.run(30);
    EXPECT_LT(simulation.lastError < 0 ? -simulation.lastError : simulation.lastError, 20 * kMs);
}

TEST(PlaybackClockTest, WithoutSoundRunsWithTheMonotonicClock) {
    PlaybackClock clock;
    EXPECT_FALSE(clock.started());
    clock.start(14 * kMs, 1'000'000'000);
    EXPECT_TRUE(clock.started());
    EXPECT_EQ(clock.position(1'000'000'000), 14 * kMs);
    EXPECT_EQ(clock.position(601'000'000'000), 14 * kMs + 600 * kPicosecondsPerSecond);
}

TEST(PlaybackClockTest, AReportFarOffIsTakenAtOnceAndANearOneIsSmoothed) {
    PlaybackClock clock;
    clock.start(0, 0);
    clock.observe(500 * kMs, 0);  // far: taken as it is
    EXPECT_EQ(clock.position(0), 500 * kMs);
    clock.observe(516 * kMs, 0);  // near: a sixteenth of the way
    EXPECT_EQ(clock.position(0), 501 * kMs);
}

TEST(PlaybackClockTest, HeardTimeCountsBackFromTheEndOfTheQueue) {
    EXPECT_EQ(heardTime(2 * kPicosecondsPerSecond, kRateHz, 0, kRateHz), kPicosecondsPerSecond);
    EXPECT_EQ(heardTime(kPicosecondsPerSecond, kRateHz / 2, kRateHz / 4, kRateHz), kPicosecondsPerSecond / 4);
}

TEST(PlaybackClockTest, TheMachineWaitsOnlyBeyondItsLead) {
    EXPECT_EQ(waitBeforeRunning(100 * kMs, 0, kLead), 40'000'000);
    EXPECT_EQ(waitBeforeRunning(60 * kMs, 0, kLead), 0);
    EXPECT_EQ(waitBeforeRunning(10 * kMs, 50 * kMs, kLead), 0);
}

}  // namespace
}  // namespace host
