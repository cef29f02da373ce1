#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "synth.h"

namespace forge::music {
namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double Rate16k = ColumnRateHz * 2;  // heard at column 36
constexpr double Rate33k = ColumnRateHz * 4;  // heard at column 48
constexpr int Column16k = ColumnOfBaseRate + 12;
constexpr int Column33k = ColumnOfBaseRate + 24;
constexpr int MidiC3 = 48;
constexpr int MidiC4 = 60;
constexpr int MidiC5 = 72;

int samplesFor(double seconds, double rateHz) { return static_cast<int>(seconds * rateHz); }

// Every sample starts with one silent byte: a voice that has played a sample to its end rests on
// the byte after it, the first of the next sample in card memory, and keeps sounding it.
void startWithSilence(MtmSample& m) { m.data.front() = 128; }

// A one-shot sample: no loop; its last 10 ms fade out so that it never stops with a click.
Instrument oneShot(const char* name, Signal s, uint32_t seed, uint8_t volume, int column, int rootMidi) {
    const double rateHz = ColumnRateHz * std::pow(2.0, (column - ColumnOfBaseRate) / 12.0);
    const size_t fade = std::min(s.size(), static_cast<size_t>(rateHz * 0.01));
    for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= 0.5 - 0.5 * std::cos(M_PI * i / fade);
    s.insert(s.begin(), 0.0);
    MtmSample m{name, toUnsigned8(s, seed), 0, 0, 0, volume};
    startWithSilence(m);
    return {m, column, rootMidi};
}

// A sample whose last `loopLength` samples repeat; one guard sample equal to the
// loop's first follows the loop end, so an interpolating card joins it cleanly.
Instrument looped(const char* name, Signal s, int loopLength, uint32_t seed, uint8_t volume, int column, int rootMidi) {
    s.insert(s.begin(), 0.0);
    const int loopStart = static_cast<int>(s.size()) - loopLength;
    s.push_back(s[loopStart]);
    MtmSample m{name, toUnsigned8(s, seed), static_cast<uint32_t>(loopStart),
                            static_cast<uint32_t>(loopStart + loopLength), 0, volume};
    m.data.back() = m.data[loopStart];  // the same byte, dither included
    startWithSilence(m);
    return {m, column, rootMidi};
}

Instrument kick() {
    const double rate = Rate16k;
    Signal s(samplesFor(0.42, rate));
    Noise noise(11);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        const double hz = 46 + 120 * std::exp(-t / 0.03) + 180 * std::exp(-t / 0.004);
        phase += hz / rate;
        const double body = std::sin(TwoPi * phase) * std::exp(-t / 0.2) * std::min(1.0, t / 0.0015 + 0.3);
        const double click = noise.next() * std::exp(-t / 0.0025) * 0.35;
        s[i] = std::tanh(1.6 * (body + click));
    }
    return oneShot("kick", s, 101, 58, Column16k, MidiC3);
}

Instrument snare() {
    const double rate = Rate16k;
    Signal s(samplesFor(0.32, rate));
    Noise noise(12);
    StateVariableFilter f;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        const double tone = (std::sin(TwoPi * 188 * t) + 0.6 * std::sin(TwoPi * 331 * t)) * std::exp(-t / 0.045);
        // The high-pass output alone: near the cutoff the band output runs against it.
        const double rattle = f.step(noise.next(), 2400, rate, 0.7).high * std::exp(-t / 0.09);
        s[i] = std::tanh(1.6 * (0.5 * tone + 1.4 * rattle));
    }
    return oneShot("snare", s, 102, 64, Column16k, MidiC3);
}

Instrument clap() {
    const double rate = Rate16k;
    Signal s(samplesFor(0.36, rate));
    Noise noise(13);
    StateVariableFilter f;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        double env = 0;
        for (double start : {0.0, 0.011, 0.021, 0.032})
            if (t >= start) env = std::max(env, std::exp(-(t - start) / (start < 0.03 ? 0.006 : 0.14)));
        const auto band = f.step(noise.next(), 1700, rate, 1.1);
        s[i] = (band.band + 0.35 * band.high) * env;
    }
    // Squeezed so the tail carries: a clap lives on its body, not on its first spike.
    double peak = 0;
    for (double x : s) peak = std::max(peak, std::abs(x));
    for (double& x : s) x = std::tanh(3.0 * x / peak);
    return oneShot("clap", s, 103, 64, Column16k, MidiC3);
}

// Six detuned square oscillators (the classic metallic hat) plus noise, high-passed.
Signal metal(double seconds, double decay, uint32_t seed) {
    const double rate = Rate33k;
    Signal s(samplesFor(seconds, rate));
    Noise noise(seed);
    StateVariableFilter hp1, hp2;
    const double ratios[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        double m = 0;
        for (double hz : ratios) m += std::fmod(t * hz * 2.7, 1.0) < 0.5 ? 1 : -1;
        const double x = m / 6 * 0.7 + noise.next() * 0.8;
        const double y = hp2.step(hp1.step(x, 5200, rate, 0.7).high, 7500, rate, 0.9).high;
        s[i] = y * std::exp(-t / decay) * std::min(1.0, t / 0.0008);
    }
    return s;
}

Instrument closedHat() { return oneShot("closed hat", metal(0.1, 0.034, 14), 104, 64, Column33k, MidiC3); }
Instrument openHat() { return oneShot("open hat", metal(0.42, 0.15, 15), 105, 54, Column33k, MidiC3); }

Signal crashSignal() {
    const double rate = Rate33k;
    Signal s(samplesFor(0.95, rate));
    Noise noise(16);
    StateVariableFilter hp, bp;
    const Signal ring = metal(0.95, 0.35, 17);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        const double hiss = hp.step(noise.next(), 5000, rate, 0.6).high;
        const double shimmer = bp.step(noise.next(), 9000, rate, 2.0).band;
        s[i] = (hiss * 0.6 + shimmer * 0.5 + ring[i] * 0.8) * (std::exp(-t / 0.32) * 0.85 + 0.15 * std::exp(-t / 0.08));
    }
    return s;
}

Instrument crash() { return oneShot("crash", crashSignal(), 106, 44, Column33k, MidiC3); }

Instrument reverseCrash() {
    Signal s = crashSignal();
    std::reverse(s.begin(), s.end());
    return oneShot("reverse crash", s, 117, 56, Column33k, MidiC3);
}

Instrument tom() {
    const double rate = Rate16k;
    Signal s(samplesFor(0.4, rate));
    Noise noise(18);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        phase += (130.81 + 60 * std::exp(-t / 0.05)) / rate;  // settles on C3
        s[i] = std::tanh(1.4 * (std::sin(TwoPi * phase) * std::exp(-t / 0.14) + noise.next() * 0.15 * std::exp(-t / 0.01)));
    }
    return oneShot("tom", s, 107, 54, Column16k, MidiC3);
}

// A filtered saw with a decaying filter envelope in its attack, then a steady loop.
Instrument bass() {
    const double rate = Rate16k;
    const int loop = 2048;
    const int attack = 2048;
    const double hz = loopTunedHz(midiHz(MidiC3), loop, rate);
    Signal s(attack + loop);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        const double a = std::min(1.0, static_cast<double>(i) / attack);
        const double cutoff = 420 + 2600 * std::pow(1 - a, 3);
        const double phase = i * hz / rate;
        const double saw = additiveSaw(phase, hz, rate, [&](int, double partial) { return lowPassGain(partial, cutoff, 2.2); });
        const double sub = std::sin(TwoPi * phase);
        s[i] = saw * 0.75 + sub * 0.45 * std::min(1.0, t / 0.002);
    }
    return looped("bass", s, loop, 108, 44, Column16k, MidiC3);
}

// Plucked string: harmonics that die away the faster the higher they are. Made an
// octave higher than the other melodic sounds so that its top notes reach E6.
Instrument pluck() {
    const double rate = Rate16k;
    const double hz = midiHz(MidiC5);
    Signal s(samplesFor(0.7, rate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        double sum = 0;
        for (int n = 1; n * hz < rate * 0.45; ++n)
            sum += std::sin(TwoPi * n * hz * t) / n * std::exp(-t * (3.0 + 1.4 * n)) * (n % 2 ? 1.0 : 0.6);
        s[i] = sum * std::min(1.0, t / 0.001);
    }
    return oneShot("pluck", s, 109, 50, Column16k, MidiC5);
}

// Detuned saws whose partials all complete whole cycles in the loop.
Signal detunedSaws(int loop, double midi, const double* detuneCycles, int voices, double cutoffHz, double q,
                                      double rate, uint32_t seed) {
    Signal s(loop);
    Noise phases(seed);
    const double base = loopTunedHz(midiHz(midi), loop, rate);
    for (int v = 0; v < voices; ++v) {
        const double hz = base + detuneCycles[v] * rate / loop;
        const double offset = (phases.next() + 1) / 2;
        for (int n = 1; n * hz < rate * 0.45; ++n) {
            const double gain = lowPassGain(n * hz, cutoffHz, q) / n;
            for (int i = 0; i < loop; ++i) s[i] += gain * std::sin(TwoPi * (n * (i * hz / rate + offset)));
        }
    }
    return s;
}

Instrument lead() {
    const double rate = Rate16k;
    const int loop = 16384;
    const double detune[] = {0, -1, 1};
    Signal s = detunedSaws(loop, MidiC4, detune, 3, 5600, 1.3, rate, 21);
    // A little square an octave down gives the lead body under the saws.
    const double hz = loopTunedHz(midiHz(MidiC4 - 12), loop, rate);
    for (int i = 0; i < loop; ++i)
        for (int n = 1; n * hz < rate * 0.45; n += 2) s[i] += 0.5 * std::sin(TwoPi * n * i * hz / rate) / n * lowPassGain(n * hz, 1500, 0.7);
    // Driven into a soft clip: denser and brighter, so the lead stands in front of the pads.
    double peak = 0;
    for (double x : s) peak = std::max(peak, std::abs(x));
    for (double& x : s) x = std::tanh(2.0 * x / peak);
    return looped("lead", s, loop, 110, 50, Column16k, MidiC4);
}

// Slow-attack pads: the attack reuses the periodic signal with a fade-in before the loop.
Instrument padFrom(const char* name, Signal cycle, double attackSeconds, uint32_t seed, uint8_t volume) {
    const double rate = Rate16k;
    const int loop = static_cast<int>(cycle.size());
    const int attack = samplesFor(attackSeconds, rate);
    Signal s(attack + loop);
    for (int i = 0; i < attack + loop; ++i) {
        const double fade = i < attack ? std::sin(M_PI / 2 * i / attack) : 1.0;
        s[i] = cycle[i % loop] * fade;
    }
    return looped(name, s, loop, seed, volume, Column16k, MidiC4);
}

Instrument pad() {
    const double detune[] = {0, -1, 1, -2, 2};
    return padFrom("pad", detunedSaws(16384, MidiC4, detune, 5, 3000, 0.8, Rate16k, 22), 0.12, 111, 40);
}

// Sung "ah": harmonics shaped by three vowel formants.
Instrument choir() {
    const double rate = Rate16k;
    const int loop = 16384;
    const double formants[][2] = {{730, 90}, {1090, 110}, {2440, 160}};
    Signal s(loop);
    Noise phases(23);
    const double base = loopTunedHz(midiHz(MidiC4), loop, rate);
    for (int v = 0; v < 3; ++v) {
        const double hz = base + (v - 1) * rate / loop;
        const double offset = (phases.next() + 1) / 2;
        for (int n = 1; n * hz < rate * 0.45; ++n) {
            double gain = 0.15 / n;
            for (const auto& f : formants) gain += std::exp(-std::pow((n * hz - f[0]) / (2 * f[1]), 2)) / std::sqrt(n);
            for (int i = 0; i < loop; ++i) s[i] += gain * std::sin(TwoPi * n * (i * hz / rate + offset));
        }
    }
    return padFrom("choir", s, 0.2, 112, 40);
}

// Struck bell with slightly inharmonic partials, for the calm theme.
Instrument bell() {
    const double rate = Rate16k;
    const double hz = midiHz(MidiC4);
    const double partials[][3] = {{1.0, 1.0, 1.6}, {2.0, 0.55, 1.1}, {3.01, 0.25, 0.6},
                                                                {4.2, 0.18, 0.4}, {5.43, 0.12, 0.25}, {8.9, 0.05, 0.12}};
    Signal s(samplesFor(1.5, rate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        double sum = 0;
        for (const auto& p : partials) sum += p[1] * std::sin(TwoPi * p[0] * hz * t) * std::exp(-t / p[2]);
        s[i] = sum * std::min(1.0, t / 0.002);
    }
    return oneShot("bell", s, 113, 48, Column16k, MidiC4);
}

// The rave stab: a minor chord of saws with a fast filter drop.
Instrument stab() {
    const double rate = Rate16k;
    Signal s(samplesFor(0.38, rate));
    const double notes[] = {0, 3, 7, 12};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        const double cutoff = 1300 + 6500 * std::exp(-t / 0.07);
        double sum = 0;
        for (double n : notes) {
            const double hz = midiHz(MidiC4 + n) * (1 + 0.002 * n);
            sum += additiveSaw(t * hz, hz, rate, [&](int, double partial) { return lowPassGain(partial, cutoff, 1.5); });
        }
        s[i] = sum * std::exp(-t / 0.16) * std::min(1.0, t / 0.001);
    }
    return oneShot("stab", s, 114, 50, Column16k, MidiC4);
}

// Looped, softened noise: pitch slides turn it into risers and falls.
Instrument noise() {
    const double rate = Rate16k;
    Signal s(8192);
    Noise n(24);
    for (double& x : s) x = n.next();
    StateVariableFilter f;
    filterCircular(s, [&](double x) { return f.step(x, 2500, rate, 0.8).low; });
    return looped("noise", s, static_cast<int>(s.size()), 115, 40, Column16k, MidiC4);
}

Instrument boom() {
    const double rate = ColumnRateHz;
    Signal s(samplesFor(1.6, rate));
    Noise n(25);
    StateVariableFilter f;
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        phase += (34 + 70 * std::exp(-t / 0.12)) / rate;
        const double rumble = f.step(n.next(), 300, rate, 0.7).low * std::exp(-t / 0.5);
        s[i] = std::tanh(1.5 * (std::sin(TwoPi * phase) * std::exp(-t / 0.6) + rumble * 1.5));
    }
    return oneShot("boom", s, 116, 60, ColumnOfBaseRate, MidiC3);
}

}  // namespace

std::vector<Instrument> buildInstruments() {
    return {kick(), snare(), clap(), closedHat(), openHat(), crash(), tom(), bass(), pluck(),
                    lead(), pad(),   choir(), bell(),     stab(),    noise(), boom(), reverseCrash()};
}

}  // namespace forge::music
