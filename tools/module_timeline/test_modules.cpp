#include "tools/module_timeline/test_modules.h"

#include <cmath>

#include "forge/mtm_writer.h"

namespace module_timeline {

namespace {

using forge::MtmModule;
using forge::MtmRow;

constexpr uint8_t kChannels = 4;

// Four channels, a plucked sine, `patterns` patterns with a note every 8 rows on channel 0.
MtmModule base(size_t patterns) {
    MtmModule m;
    m.name = "timeline test";
    m.channelCount = kChannels;
    m.pan = {3, 12, 12, 3};
    forge::MtmSample pluck;
    pluck.name = "pluck";
    for (int i = 0; i < 4000; ++i)
        pluck.data.push_back(static_cast<uint8_t>(
            std::lround(128 + 110 * std::exp(-i / 1200.0) * std::sin(2 * M_PI * i / 32))));
    m.samples = {pluck};
    m.patterns.assign(patterns, forge::MtmPattern{std::vector<forge::MtmTrack>(kChannels)});
    for (size_t p = 0; p < patterns; ++p) {
        for (int r = 0; r < 64; r += 8) m.patterns[p].tracks[0][r] = {static_cast<uint8_t>(24 + (r / 8) % 5), 1, 0, 0};
        m.orders.push_back(static_cast<uint8_t>(p));
    }
    return m;
}

void put(MtmModule& m, int pattern, int channel, int row, uint8_t command, uint8_t parameter) {
    MtmRow& cell = m.patterns[pattern].tracks[channel][row];
    cell.command = command;
    cell.parameter = parameter;
}

MtmModule speeds() {
    MtmModule m = base(3);
    put(m, 0, 1, 0, 0xF, 3);
    put(m, 0, 1, 16, 0xF, 8);
    put(m, 0, 1, 32, 0xF, 0x1F);
    put(m, 0, 1, 36, 0xF, 2);
    put(m, 1, 1, 0, 0xF, 1);
    put(m, 1, 1, 40, 0xF, 6);
    put(m, 2, 2, 10, 0xF, 5);
    return m;
}

MtmModule tempos() {
    MtmModule m = base(3);
    put(m, 0, 1, 0, 0xF, 0x80);
    put(m, 0, 1, 20, 0xF, 0x20);
    put(m, 0, 1, 24, 0xF, 0xFF);
    put(m, 1, 1, 0, 0xF, 0x96);
    put(m, 1, 1, 32, 0xF, 0x7D);
    put(m, 2, 3, 5, 0xF, 0x40);
    return m;
}

// Speed 4 and tempo 150 together: one row length here, their product in libopenmpt.
MtmModule speedWithTempo() {
    MtmModule m = base(2);
    put(m, 0, 1, 0, 0xF, 4);
    put(m, 0, 2, 0, 0xF, 0x96);
    put(m, 1, 1, 0, 0xF, 6);
    put(m, 1, 2, 0, 0xF, 0x7D);
    return m;
}

MtmModule breaks() {
    MtmModule m = base(5);
    put(m, 0, 1, 15, 0xD, 0);
    put(m, 1, 1, 31, 0xD, 5);
    put(m, 2, 3, 7, 0xD, 9);
    put(m, 3, 1, 20, 0xD, 0x10);  // row 16 here
    put(m, 4, 1, 40, 0xD, 0x45);  // beyond the track
    return m;
}

MtmModule jumps() {
    MtmModule m = base(4);
    put(m, 0, 1, 10, 0xB, 2);   // skips order 1
    put(m, 2, 1, 20, 0xB, 1);   // back to order 1, which has not played yet
    put(m, 1, 1, 30, 0xB, 3);
    put(m, 3, 2, 63, 0xB, 0);   // the song's loop
    return m;
}

MtmModule delays() {
    MtmModule m = base(2);
    put(m, 0, 1, 4, 0xE, 0xE3);
    put(m, 0, 1, 12, 0xE, 0xE1);
    put(m, 0, 1, 20, 0xE, 0xE0);
    put(m, 0, 2, 30, 0xE, 0xEF);
    put(m, 1, 1, 0, 0xF, 3);
    put(m, 1, 3, 8, 0xE, 0xE2);
    return m;
}

// A long song at tempo 130: each row is a fraction of a millisecond shorter in libopenmpt, whose
// ticks are whole samples; over thirty patterns that adds up to more than a row.
MtmModule longAtTempo130() {
    MtmModule m = base(30);
    put(m, 0, 1, 0, 0xF, 130);
    return m;
}

MtmModule jumpWithBreak() {
    MtmModule m = base(4);
    put(m, 0, 1, 16, 0xB, 2);
    put(m, 0, 2, 16, 0xD, 8);
    return m;
}

}  // namespace

std::vector<TestModule> testModules() {
    return {
        {"speeds", forge::writeMtm(speeds())},
        {"tempos", forge::writeMtm(tempos())},
        {"speed-with-tempo", forge::writeMtm(speedWithTempo())},
        {"breaks", forge::writeMtm(breaks())},
        {"jumps", forge::writeMtm(jumps())},
        {"delays", forge::writeMtm(delays())},
        {"jump-with-break", forge::writeMtm(jumpWithBreak())},
        {"long-at-130", forge::writeMtm(longAtTempo130())},
    };
}

}  // namespace module_timeline
