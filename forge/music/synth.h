#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Sound building blocks for the show's instruments. Everything is computed in
// double precision from a seeded generator, so the same sources give the same
// samples on every run.
namespace forge::music {

// A sample played at note column 24 runs at this rate (the Amiga C-2 rate the
// period table is built around); every 12 columns double it.
inline constexpr double ColumnRateHz = 8363.0;
inline constexpr int ColumnOfBaseRate = 24;

using Signal = std::vector<double>;

// xorshift32: a small generator whose sequence is fixed by its seed.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint32_t nextBits();
    double next();  // uniform in [-1, 1)

  private:
    uint32_t state_;
};

// Chamberlin state-variable filter; cutoff may change per sample.
class StateVariableFilter {
  public:
    struct Out { double low, band, high; };
    Out step(double in, double cutoffHz, double rateHz, double resonance);

  private:
    double low_ = 0, band_ = 0;
};

// Runs a filter over a looped signal twice and keeps the second pass, so the
// filter's state at the loop end matches its start and the loop stays seamless.
template <typename Step>
void filterCircular(Signal& loop, Step step) {
    for (double x : loop) (void)step(x);
    for (double& x : loop) x = step(x);
}

double midiHz(double midiNote);

// Whole cycles of `hz` that fit in `loopLength` samples at `rateHz`; the
// oscillator is then tuned to exactly that many cycles so the loop joins.
double loopTunedHz(double hz, int loopLength, double rateHz);

// Band-limited sawtooth built from harmonics, each weighted by `harmonicGain`(n, partialHz).
template <typename Gain>
double additiveSaw(double phaseCycles, double hz, double rateHz, Gain harmonicGain) {
    double sum = 0;
    for (int n = 1; n * hz < rateHz * 0.45; ++n)
        sum += harmonicGain(n, n * hz) * std::sin(6.283185307179586 * n * phaseCycles) / n;
    return sum;
}

// Resonant two-pole low-pass magnitude at `hz` for a cutoff and a Q.
double lowPassGain(double hz, double cutoffHz, double q);

// Scales the signal to nearly full 8-bit range and quantises it with
// triangular dither whose error is pushed towards high frequencies.
std::vector<uint8_t> toUnsigned8(const Signal& signal, uint32_t seed);

}  // namespace forge::music
