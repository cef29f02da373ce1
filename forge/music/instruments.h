#pragma once

#include <cstdint>
#include <vector>

#include "forge/mtm_writer.h"

// The show's synthesised instruments: drums, basses, leads, pads, plucks and effects.
namespace forge::music {

// Instrument numbers as the module stores them (sample record n + 1).
enum class Sound : uint8_t {
    Kick = 1, Snare, Clap, ClosedHat, OpenHat, Crash, Tom,
    Bass, Pluck, Lead, Pad, Choir, Bell, Stab,
    Noise, Boom, ReverseCrash,
};
inline constexpr int SoundCount = 17;

struct Instrument {
    MtmSample sample;
    int naturalColumn;  // note column that plays the sample at the rate it was made for
    int rootMidi;       // pitch heard at that column (for drums: the column's nominal pitch)

    // Note column that sounds the given MIDI pitch.
    int column(int midi) const { return naturalColumn + midi - rootMidi; }
};

// All instruments in `Sound` order.
std::vector<Instrument> buildInstruments();

}  // namespace forge::music
