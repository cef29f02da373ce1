// The tables that move and bend the scroller's text: column profiles (letter height, lean and
// swell, and with the height the horizontal step), the wave of column bases, and the palette
// whose four banks colour the newest image and the three before it.
#include <algorithm>
#include <cmath>

#include "forge/parts/scroller/scroller_assets.h"

namespace forge {

namespace {

constexpr int kProfileRecords = 1024;
constexpr int kProfileBytes = 32;
constexpr int kStepByte = 30;
constexpr int kWaveEntries = 1024;
constexpr double kTau = 6.283185307179586;

double cycle(int i, int count, double turns, double phase = 0) { return std::sin(kTau * turns * i / count + phase); }

}  // namespace

Bytes columnProfiles() {
    Bytes profiles(kProfileRecords * kProfileBytes, 0);
    for (int i = 0; i < kProfileRecords; ++i) {
        // Byte 30 is both the line of the lowest font row and the horizontal step (64 = one
        // glyph column per pixel): taller letters are narrower, as rubber would be.
        const double step = 82 + 8 * cycle(i, kProfileRecords, 3) + 4 * cycle(i, kProfileRecords, 7, 1.3);
        const double top = 6 + 4 * cycle(i, kProfileRecords, 2, 0.6) + 2 * cycle(i, kProfileRecords, 5, 2.1);
        const double swell = 0.35 * cycle(i, kProfileRecords, 4, 0.2);
        const double height = step - top;
        uint8_t* record = profiles.data() + i * kProfileBytes;
        int previous = -1;
        for (int y = 0; y <= kStepByte; ++y) {
            const double u = y / double(kStepByte);
            const double shaped = u - swell * std::sin(kTau * u) / kTau;
            int line = static_cast<int>(std::lround(top + height * shaped));
            line = std::max(line, previous + 1);  // two rows never share a line
            record[y] = static_cast<uint8_t>(line);
            previous = line;
        }
    }
    return profiles;
}

Bytes scrollerWave() {
    Bytes wave(kWaveEntries);
    // Two entries are added modulo 256: each stays below 128 so that the sum never wraps.
    for (int i = 0; i < kWaveEntries; ++i)
        wave[i] = static_cast<uint8_t>(
            std::lround(72 + 38 * cycle(i, kWaveEntries, 1) + 12 * cycle(i, kWaveEntries, 3, 1.0)));
    return wave;
}

Bytes scrollerPalette() {
    // Bank c is shown while plane (c - 1) mod 4 holds the image just drawn, plane c the one
    // before, then planes c + 1 and c + 2: each pixel takes the colour of its youngest image.
    constexpr uint8_t kBackground[3] = {2, 2, 12};
    constexpr uint8_t kByAge[4][3] = {{63, 61, 44}, {60, 38, 8}, {44, 12, 22}, {18, 6, 30}};
    Bytes palette(64 * 3);
    for (int bank = 0; bank < 4; ++bank) {
        for (int v = 0; v < 16; ++v) {
            const uint8_t* colour = kBackground;
            for (int age = 3; age >= 0; --age)
                if (v & (1 << ((bank - 1 + age) & 3))) colour = kByAge[age];
            for (int c = 0; c < 3; ++c) palette[(bank * 16 + v) * 3 + c] = colour[c];
        }
    }
    return palette;
}

}  // namespace forge
