#pragma once
// The machine's one virtual clock. Time is an integer count of picoseconds since power-on:
// fine enough that the PIT (1,193,182 Hz), the VGA dot clocks and the GF1's output rate all
// land on it without drift, and 64 bits last for over a hundred days of emulated time.
#include <cstdint>

namespace machine {

using Picoseconds = int64_t;

constexpr Picoseconds kPicosecondsPerSecond = 1'000'000'000'000;
constexpr Picoseconds kPicosecondsPerMicrosecond = 1'000'000;

// Cost model of a fast PC: an ISA port access and one pass of a polling loop each take about
// one bus cycle; everything else the program computes takes no time.
constexpr Picoseconds kPortAccessCost = kPicosecondsPerMicrosecond;
constexpr Picoseconds kSpinCost = kPicosecondsPerMicrosecond;

// Number of whole periods of a clock of rateHz that have elapsed at time t (t >= 0).
constexpr int64_t cyclesAt(Picoseconds t, int64_t rateHz) {
    return static_cast<int64_t>(static_cast<__int128>(t) * rateHz / kPicosecondsPerSecond);
}

// Time at which cycle n of a clock of rateHz begins (the first picosecond at or after it).
constexpr Picoseconds timeOfCycle(int64_t n, int64_t rateHz) {
    const __int128 scaled = static_cast<__int128>(n) * kPicosecondsPerSecond;
    return static_cast<Picoseconds>((scaled + rateHz - 1) / rateHz);
}

}  // namespace machine
