/*
 * Seeded noise, a Chamberlin filter whose low and band state carries across steps, pitch and loop
 * tuning, a low-pass response, and dithered 8-bit conversion that draws its dither from Noise.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace forge::music {

uint32_t Noise::nextBits() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Bits divided by 2^31 lie in [0, 2), so subtracting 1 lands in [-1, 1).
double Noise::next() { return nextBits() / 2147483648.0 - 1.0; }

StateVariableFilter::Out StateVariableFilter::step(double in, double cutoffHz, double rateHz, double resonance) {
    // Two passes per sample keep the Chamberlin form stable up to a quarter of the rate.
    const double f = 2.0 * std::sin(M_PI * std::min(cutoffHz, rateHz * 0.24) / (2.0 * rateHz));
    // Resonance under 0.5 is clamped, so the damping never exceeds 2.
    const double damp = 1.0 / std::max(resonance, 0.5);
    double high = 0;
    for (int pass = 0; pass < 2; ++pass) {
        low_ += f * band_;
        high = in - low_ - damp * band_;
        band_ += f * high;
    }
    return {low_, band_, high};
}

double midiHz(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }

double loopTunedHz(double hz, int loopLength, double rateHz) {
    // Example: 440 Hz over 1000 samples at 8363 Hz is 52.6 cycles, rounded to 53, giving 443.24
    // Hz; never fewer than one cycle.
    const double cycles = std::max(1.0, std::round(hz * loopLength / rateHz));
    return cycles * rateHz / loopLength;
}

double lowPassGain(double hz, double cutoffHz, double q) {
    const double r = hz / cutoffHz;
    // At hz equal to the cutoff r is 1 and the gain is exactly q.
    return 1.0 / std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
}

std::vector<uint8_t> toUnsigned8(const Signal& signal, uint32_t seed) {
    // The tiny floor keeps an all-zero signal from dividing by zero.
    double peak = 1e-9;
    for (double x : signal) peak = std::max(peak, std::abs(x));
    const double scale = 124.0 / peak;  // leaves room for the dither
    Noise dither(seed);
    std::vector<uint8_t> out(signal.size());
    double error = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        if (std::abs(signal[i] * scale) < 0.25) {  // true silence stays silent, without hiss
            out[i] = 128;
            error = 0;
            continue;
        }
        const double wanted = signal[i] * scale - 0.5 * error;  // first-order shaping
        const double tpdf = (dither.next() + dither.next()) * 0.5;
        const double q = std::clamp(std::round(wanted + tpdf), -128.0, 127.0);
        // Kept for the next sample's shaping.
        error = q - wanted;
        out[i] = static_cast<uint8_t>(static_cast<int>(q) + 128);
    }
    return out;
}

}  // namespace forge::music
