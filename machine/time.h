#pragma once
// The machine's one virtual clock. Time is an integer count of picoseconds since power-on:
// fine enough that the PIT (1,193,182 Hz), the VGA dot clocks and the GF1's output rate all
// land on it without drift, and 64 bits last for over a hundred days of emulated time.
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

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

// One clock as an exact ratio: `cycles` of its periods take exactly `picoseconds`. Reduced by
// their common factor, the same conversions as above need only 64-bit arithmetic, which the
// beam and the timer do for every line and edge.
class ClockRatio {
public:
    // A clock of rateHz / divisor periods per second.
    constexpr explicit ClockRatio(int64_t rateHz, int64_t divisor = 1) {
        const int64_t picoseconds = kPicosecondsPerSecond * divisor;
        const int64_t common = std::gcd(picoseconds, rateHz);
        picoseconds_ = picoseconds / common;
        cycles_ = rateHz / common;
        // The remainders below multiply up to cycles × picoseconds.
        if (cycles_ > std::numeric_limits<int64_t>::max() / picoseconds_)
            throw std::invalid_argument("clock ratio too fine for 64-bit conversions");
    }

    // As cyclesAt(t, rate): whole periods elapsed at t >= 0.
    constexpr int64_t cyclesAt(Picoseconds t) const {
        return t / picoseconds_ * cycles_ + t % picoseconds_ * cycles_ / picoseconds_;
    }
    // As timeOfCycle(n, rate): the first picosecond at or after the start of period n >= 0.
    constexpr Picoseconds timeOfCycle(int64_t n) const {
        return n / cycles_ * picoseconds_ + (n % cycles_ * picoseconds_ + cycles_ - 1) / cycles_;
    }

private:
    int64_t picoseconds_ = 1;
    int64_t cycles_ = 1;
};

}  // namespace machine
