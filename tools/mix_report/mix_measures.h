#pragma once
// Figures of a stereo mix, as an ear would judge a whole song: brightness, width, how much the
// loudness moves, and short drops of the whole mix.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mix {

struct Stereo {
    uint32_t rateHz = 0;
    std::vector<int16_t> samples;  // interleaved L, R
    size_t frames() const { return samples.size() / 2; }
};

// Shares of the energy in the bands between ascending `edgesHz` (one more share than edges, from
// 0 Hz to half the rate), from 4,096-point Hann-windowed spectra of the mono sum.
std::vector<double> bandShares(const Stereo& mix, const std::vector<double>& edgesHz);

// Pearson correlation of the left and right channels.
double leftRightCorrelation(const Stereo& mix);

// Level of the side signal (L - R) / 2 against the mid (L + R) / 2, in dB.
double sideBelowMidDb(const Stereo& mix);

// RMS in dBFS of the mono sum over consecutive blocks of `blockSeconds`; blocks below -60 dBFS
// (silence before and after the music) are left out.
std::vector<double> blockLevelsDb(const Stereo& mix, double blockSeconds);

// A short window of the mix far quieter than the time around it.
struct Hole {
    double seconds;   // start of the quiet window
    double depthDb;   // how far below its surroundings (positive)
};

struct HoleRule {
    double windowMs = 10;
    double contextMs = 200;   // centred on the window
    double depthDb = 20;      // deeper than this is a hole
    double floorDbfs = -60;   // surroundings quieter than this are a rest, not a hole
    double stepMs = 1;
};

// The holes, one per run of adjacent quiet windows (its deepest window).
std::vector<Hole> findHoles(const Stereo& mix, const HoleRule& rule = {});

}  // namespace mix
