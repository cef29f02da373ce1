#include "forge/music/instruments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "forge/music/synth.h"

namespace forge::music {
namespace {

const std::vector<Instrument>& instruments() {
    static const std::vector<Instrument> all = buildInstruments();
    return all;
}

int level(uint8_t b) { return static_cast<int>(b) - 0x80; }

TEST(MusicInstruments, OnePerSoundAndSmallEnoughForTheCard) {
    ASSERT_EQ(static_cast<int>(instruments().size()), SoundCount);
    size_t bytes = 0;
    for (const Instrument& i : instruments()) {
        bytes += i.sample.data.size();
        EXPECT_LE(i.sample.name.size(), 22u);
        EXPECT_LE(i.sample.volume, 64);
    }
    EXPECT_LT(bytes, 300u * 1024);  // a third of the card's memory at most
}

TEST(MusicInstruments, EachSampleUsesTheFullEightBits) {
    for (const Instrument& i : instruments()) {
        int peak = 0;
        for (uint8_t b : i.sample.data) peak = std::max(peak, std::abs(level(b)));
        EXPECT_GE(peak, 112) << i.sample.name;
        EXPECT_LE(peak, 128) << i.sample.name;
    }
}

TEST(MusicInstruments, OneShotsEndInSilence) {
    for (const Instrument& i : instruments()) {
        if (i.sample.loopEnd != 0) continue;
        const auto& d = i.sample.data;
        for (size_t k = d.size() - 8; k < d.size(); ++k) EXPECT_LE(std::abs(level(d[k])), 4) << i.sample.name << " at " << k;
    }
}

// The step from the loop's last sample back to its first is no bigger than steps inside the loop,
// and the guard sample after the loop repeats its first.
TEST(MusicInstruments, LoopsJoinWithoutAClick) {
    int looped = 0;
    for (const Instrument& i : instruments()) {
        const MtmSample& s = i.sample;
        if (s.loopEnd == 0) continue;
        ++looped;
        ASSERT_LT(s.loopEnd, s.data.size()) << s.name;
        EXPECT_EQ(s.data[s.loopEnd], s.data[s.loopStart]) << s.name;
        int largestStep = 0;
        for (uint32_t k = s.loopStart + 1; k < s.loopEnd; ++k)
            largestStep = std::max(largestStep, std::abs(level(s.data[k]) - level(s.data[k - 1])));
        const int joinStep = std::abs(level(s.data[s.loopStart]) - level(s.data[s.loopEnd - 1]));
        EXPECT_LE(joinStep, largestStep) << s.name;
    }
    EXPECT_GE(looped, 5);
}

// A looped tone repeats with the period its root pitch asks for at the rate its column plays.
TEST(MusicInstruments, LoopedTonesAreInTune) {
    for (Sound sound : {Sound::Bass, Sound::Lead, Sound::Pad, Sound::Choir}) {
        const Instrument& i = instruments()[static_cast<int>(sound) - 1];
        const double rateHz = ColumnRateHz * std::pow(2.0, (i.naturalColumn - ColumnOfBaseRate) / 12.0);
        const double period = rateHz / midiHz(i.rootMidi);
        const auto& d = i.sample.data;
        const int from = static_cast<int>(i.sample.loopStart);
        const int loop = static_cast<int>(i.sample.loopEnd - i.sample.loopStart);
        const int span = std::min(2048, loop);
        int bestLag = 0;
        double best = -1e300;
        for (int lag = static_cast<int>(period * 0.8); lag <= static_cast<int>(period * 1.25); ++lag) {
            double sum = 0;
            for (int k = 0; k < span; ++k) sum += level(d[from + k]) * level(d[from + (k + lag) % loop]);  // the loop repeats
            if (sum > best) best = sum, bestLag = lag;
        }
        EXPECT_NEAR(bestLag, period, period * 0.01 + 1) << i.sample.name;
    }
}

// Snares, claps, hats and cymbals live on noise: their sample-to-sample change is as large as
// the signal itself (a smooth tone scores near 0 here, white noise about 1.4).
TEST(MusicInstruments, NoiseDrumsKeepTheirRattle) {
    for (Sound sound : {Sound::Snare, Sound::Clap, Sound::ClosedHat, Sound::OpenHat, Sound::Crash}) {
        const auto& d = instruments()[static_cast<int>(sound) - 1].sample.data;
        double signal = 0, change = 0;
        for (size_t k = 1; k < d.size(); ++k) {
            signal += double(level(d[k])) * level(d[k]);
            change += double(level(d[k]) - level(d[k - 1])) * (level(d[k]) - level(d[k - 1]));
        }
        EXPECT_GT(std::sqrt(change / signal), 0.9) << instruments()[static_cast<int>(sound) - 1].sample.name;
    }
}

TEST(MusicInstruments, SameSourcesSameSamples) {
    const std::vector<Instrument> again = buildInstruments();
    for (size_t k = 0; k < again.size(); ++k) EXPECT_EQ(again[k].sample.data, instruments()[k].sample.data);
}

}  // namespace
}  // namespace forge::music
