/*
 * Works out the mix figures from interleaved 16-bit stereo samples; none of the functions keeps
 * anything between calls. Where loudness matters, each frame is folded to a mono sum scaled to
 * about ±1. Band shares come from half-overlapping Hann-windowed spectra, each made by an in-place
 * radix-2 FFT. Block levels and hole finding both build a running sum of mono power, so the mean
 * power of any stretch is one subtraction divided by its length.
 */
#include "tools/mix_report/mix_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace mix {
namespace {

// 32768 rather than 32767, so every int16 value maps into [-1, 1).
constexpr double FullScale = 32768.0;
constexpr size_t SpectrumPoints = 4096;

double mono(const Stereo& mix, size_t frame) {
    // The mean of left and right over full scale, so a frame stays within [-1, 1) even when both
    // channels are at their extremes.
    return (mix.samples[2 * frame] + mix.samples[2 * frame + 1]) / (2 * FullScale);
}

// Ratios are floored at 1e-20, so silence reads as -200 dB rather than minus infinity.
double db(double powerRatio) { return 10 * std::log10(std::max(powerRatio, 1e-20)); }

// In-place radix-2 transform; `data.size()` is a power of two.
void fft(std::vector<std::complex<double>>& data) {
    const size_t n = data.size();
    // Bit-reversal reordering: j counts upward from the top bit, so it is i with its bits reversed
    // (n = 8, i = 1 gives j = 4), and swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    // Butterflies merge neighbouring halves at lengths 2, 4, … n; `w` steps through that length's
    // twiddle factors e^(-2πik/length).
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= step) {
                const std::complex<double> a = data[start + k];
                const std::complex<double> b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
            }
        }
    }
}

// Running sums of the mono sum's power, for the energy of any stretch in one subtraction.
std::vector<double> powerSums(const Stereo& mix) {
    // sums[k] is the power of frames 0 to k-1, so it has one more entry than there are frames and
    // sums[0] is 0.
    std::vector<double> sums(mix.frames() + 1, 0.0);
    for (size_t i = 0; i < mix.frames(); ++i) {
        const double m = mono(mix, i);
        sums[i + 1] = sums[i] + m * m;
    }
    return sums;
}

}  // namespace

std::vector<double> bandShares(const Stereo& mix, const std::vector<double>& edgesHz) {
    std::vector<double> window(SpectrumPoints);
    for (size_t i = 0; i < SpectrumPoints; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / SpectrumPoints);
    std::vector<size_t> firstBin;
    // The first FFT bin of each band: at 44,100 Hz, 150 Hz gives ceil(13.9) = 14, so bins 1 to 13
    // fall in the lowest band.
    for (double hz : edgesHz) firstBin.push_back(static_cast<size_t>(std::ceil(hz * SpectrumPoints / mix.rateHz)));
    std::vector<double> shares(edgesHz.size() + 1, 0.0);
    double all = 0;
    std::vector<std::complex<double>> block(SpectrumPoints);
    // Blocks overlap by half; a mix shorter than 4,096 frames gives no block, and every share then
    // comes out 0.
    for (size_t start = 0; start + SpectrumPoints <= mix.frames(); start += SpectrumPoints / 2) {
        for (size_t i = 0; i < SpectrumPoints; ++i) block[i] = mono(mix, start + i) * window[i];
        fft(block);
        // Bin 0 (DC) and the bins from half the points upward (Nyquist and the mirror image) are
        // left out; `band` moves on as k passes each edge, which works only if the edges ascend.
        for (size_t k = 1, band = 0; k < SpectrumPoints / 2; ++k) {
            while (band < firstBin.size() && k >= firstBin[band]) ++band;
            const double p = std::norm(block[k]);
            shares[band] += p;
            all += p;
        }
    }
    for (double& share : shares) share = all > 0 ? share / all : 0;
    return shares;
}

double leftRightCorrelation(const Stereo& mix) {
    double sl = 0, sr = 0, sll = 0, srr = 0, slr = 0;
    const double n = static_cast<double>(mix.frames());
    for (size_t i = 0; i < mix.frames(); ++i) {
        const double l = mix.samples[2 * i], r = mix.samples[2 * i + 1];
        sl += l, sr += r, sll += l * l, srr += r * r, slr += l * r;
    }
    // Covariance and variances from the raw sums; a constant channel has zero variance and gives 0
    // rather than a division by zero.
    const double cov = slr / n - (sl / n) * (sr / n);
    const double vl = sll / n - (sl / n) * (sl / n), vr = srr / n - (sr / n) * (sr / n);
    return vl > 0 && vr > 0 ? cov / std::sqrt(vl * vr) : 0;
}

double sideBelowMidDb(const Stereo& mix) {
    double mid = 0, side = 0;
    for (size_t i = 0; i < mix.frames(); ++i) {
        const double l = mix.samples[2 * i], r = mix.samples[2 * i + 1];
        mid += (l + r) * (l + r);
        side += (l - r) * (l - r);
    }
    // The ratio is mid power over side power; the halves in both definitions cancel. Side is
    // floored at 1, so identical channels give a large finite figure.
    return db(mid / std::max(side, 1.0));
}

std::vector<double> blockLevelsDb(const Stereo& mix, double blockSeconds) {
    const std::vector<double> sums = powerSums(mix);
    // Truncated to whole frames; a block of under one frame yields no levels at all.
    const size_t block = static_cast<size_t>(blockSeconds * mix.rateHz);
    std::vector<double> levels;
    for (size_t start = 0; block > 0 && start + block <= mix.frames(); start += block) {
        // Mean power of the block from two running sums; a half-scale square wave gives about -6
        // dBFS.
        const double level = db((sums[start + block] - sums[start]) / static_cast<double>(block));
        if (level > -60) levels.push_back(level);
    }
    return levels;
}

std::vector<Hole> findHoles(const Stereo& mix, const HoleRule& rule) {
    const std::vector<double> sums = powerSums(mix);
    // Milliseconds to whole frames, truncated: at 44,100 Hz the default 10 ms is 441 frames and
    // 200 ms is 8,820.
    const auto frames = [&](double ms) { return static_cast<size_t>(ms * mix.rateHz / 1000); };
    const size_t window = frames(rule.windowMs), context = frames(rule.contextMs);
    const size_t step = std::max<size_t>(1, frames(rule.stepMs));
    const double floorPower = std::pow(10.0, rule.floorDbfs / 10);
    std::vector<Hole> holes;
    bool inHole = false;
    // The window starts (context - window) / 2 frames after its context, so the context is centred
    // on it: with the defaults, start 4,189 pairs with context start 0. The loop ends when the
    // context would run past the last frame.
    for (size_t start = (context - window) / 2; start + (context + window) / 2 <= mix.frames(); start += step) {
        const size_t around = start - (context - window) / 2;
        const double surroundings = (sums[around + context] - sums[around]) / static_cast<double>(context);
        const double here = (sums[start + window] - sums[start]) / static_cast<double>(window);
        // Positive when the window is quieter; a fully silent window against sound gives about 200
        // dB.
        const double depth = -db(here / std::max(surroundings, 1e-20));
        // Surroundings below the floor (10^-6 of full-scale power at the default -60 dBFS) mark a
        // rest, which is never a hole.
        const bool quiet = surroundings > floorPower && depth > rule.depthDb;
        // A quiet run opens one hole; later windows in the same run only replace it when deeper,
        // and the first loud window ends the run.
        if (quiet && !inHole) holes.push_back({static_cast<double>(start) / mix.rateHz, depth});
        if (quiet && inHole && depth > holes.back().depthDb)
            holes.back() = {static_cast<double>(start) / mix.rateHz, depth};
        inHole = quiet;
    }
    return holes;
}

}  // namespace mix
