#include "machine/time.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace machine {
namespace {

struct ClockCase {
    int64_t rateHz;
    int64_t divisor;
};

// The 64-bit ratio must agree with the wide reference everywhere, up to days of virtual time.
TEST(ClockRatio, ConvertsExactlyAsTheWideArithmetic) {
    const std::vector<ClockCase> clocks{{25'175'000, 1}, {28'322'000, 1}, {1'193'182, 1}, {617'400, 14},
                                        {617'400, 19},   {617'400, 32},   {44'100, 1},    {1, 1}};
    std::mt19937_64 random(7);
    for (const auto& c : clocks) {
        const ClockRatio clock(c.rateHz, c.divisor);
        // The reference takes integer rates; a fractional one is checked through its multiple.
        const auto referenceCycles = [&](Picoseconds t) {
            return static_cast<int64_t>(static_cast<__int128>(t) * c.rateHz / (kPicosecondsPerSecond * c.divisor));
        };
        const auto referenceTime = [&](int64_t n) {
            const __int128 scaled = static_cast<__int128>(n) * kPicosecondsPerSecond * c.divisor;
            return static_cast<Picoseconds>((scaled + c.rateHz - 1) / c.rateHz);
        };
        if (c.divisor == 1) {
            EXPECT_EQ(referenceCycles(123'456'789'012), cyclesAt(123'456'789'012, c.rateHz));
            EXPECT_EQ(referenceTime(987'654), timeOfCycle(987'654, c.rateHz));
        }
        constexpr Picoseconds kDays = 5 * 24 * 3600 * kPicosecondsPerSecond;
        for (int i = 0; i < 2000; ++i) {
            const Picoseconds t = i < 10 ? i : static_cast<Picoseconds>(random() % kDays);
            ASSERT_EQ(clock.cyclesAt(t), referenceCycles(t)) << c.rateHz << "/" << c.divisor << " at " << t;
            const int64_t n = referenceCycles(t) + i % 3;
            ASSERT_EQ(clock.timeOfCycle(n), referenceTime(n)) << c.rateHz << "/" << c.divisor << " cycle " << n;
        }
    }
}

TEST(ClockRatio, RefusesARatioTooFineForSixtyFourBits) {
    // A prime rate shares no factor with 10^12, so its remainders would overflow.
    EXPECT_THROW(ClockRatio(1'000'000'007), std::invalid_argument);
}

}  // namespace
}  // namespace machine
