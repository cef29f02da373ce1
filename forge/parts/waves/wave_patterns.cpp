// The woven waves' colour patterns: palettes whose entries 1-255 form one smooth loop (they are
// turned one entry per frame), strips of colour indices, and tables of line offsets that bend
// the strips into waves. Every table wraps without a jump.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "forge/parts/waves/waves_assets.h"

namespace forge {

namespace {

constexpr double kTau = 6.283185307179586;
constexpr int kCycleEntries = 255;  // entries 1 to 255 turn; entry 0 stays black
constexpr int kStripBytes = 1000;
constexpr int kMaxStripOffset = 920;
constexpr int kRowTable1Entries = 3600;
constexpr int kRowTable2Entries = 3800;
// The sections wrap their table positions (bytes) here: half of each table.
constexpr int kRowTable1Period = 1800;
constexpr int kRowTable2Period = 1900;

struct CosinePalette {
    std::array<double, 3> offset, amplitude, frequency, phase;
};

// Three loops: sea blues through white, embers through yellow, and the spectrum twice.
constexpr std::array<CosinePalette, 3> kPalettes{{
    {{0.30, 0.50, 0.70}, {0.30, 0.40, 0.30}, {3, 3, 3}, {0.50, 0.40, 0.30}},
    {{0.55, 0.32, 0.10}, {0.45, 0.32, 0.10}, {2, 2, 2}, {0.00, 0.08, 0.16}},
    {{0.55, 0.55, 0.55}, {0.40, 0.40, 0.40}, {2, 2, 2}, {0.00, 0.33, 0.67}},
}};

uint8_t toDac(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 63)); }

}  // namespace

Bytes wavePalette(int number) {
    const CosinePalette& p = kPalettes.at(static_cast<size_t>(number - 1));
    Bytes palette(768, 0);
    for (int i = 1; i <= kCycleEntries; ++i) {
        const double t = (i - 1) / double(kCycleEntries);
        for (int c = 0; c < 3; ++c)
            palette[3 * i + c] = toDac(p.offset[c] + p.amplitude[c] * std::cos(kTau * (p.frequency[c] * t + p.phase[c])));
    }
    return palette;
}

Bytes waveStrip(int number) {
    Bytes strip(kStripBytes);
    for (int i = 0; i < kStripBytes; ++i) {
        int index;
        if (number == 1) {
            index = (3 * i) % kCycleEntries;  // a ramp through the loop, three entries a byte
        } else {
            const int t = (5 * i) % (2 * kCycleEntries);  // up and down again: mirrored bands
            index = t < kCycleEntries ? t : 2 * kCycleEntries - 1 - t;
        }
        strip[i] = static_cast<uint8_t>(1 + index);
    }
    return strip;
}

Bytes waveRowTable(int number) {
    const int entries = number == 1 ? kRowTable1Entries : kRowTable2Entries;
    const int period = number == 1 ? kRowTable1Period : kRowTable2Period;
    Bytes table(2 * static_cast<size_t>(entries));
    for (int e = 0; e < entries; ++e) {
        const double t = kTau * e / period;
        // Gentle slopes (about a byte a line at most), so the bands lean and sway rather than
        // break into streaks.
        const double offset = number == 1 ? 460 + 40 * std::sin(t) + 15 * std::sin(3 * t + 1.0) + 6 * std::sin(7 * t)
                                          : 460 + 36 * std::sin(t + 0.5) + 12 * std::sin(2 * t) + 4 * std::sin(5 * t);
        const auto value = static_cast<uint16_t>(std::clamp<long>(std::lround(offset), 0, kMaxStripOffset));
        table[2 * e] = static_cast<uint8_t>(value);
        table[2 * e + 1] = static_cast<uint8_t>(value >> 8);
    }
    return table;
}

}  // namespace forge
