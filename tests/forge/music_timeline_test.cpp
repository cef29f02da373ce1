#include "tools/timeline/part_waits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace timeline {
namespace {

struct Cut {
    uint16_t startRow;
    uint16_t rows;
};

// Song positions as the player publishes them when every row lasts `framesPerRow` frames: at
// the end of the call that starts a row they name the row after it.
std::vector<Position> positionsFor(const std::vector<Cut>& cuts, int framesPerRow, uint32_t frames) {
    std::vector<Position> out;
    Position next{0, static_cast<uint16_t>(cuts[0].startRow * 3)};
    size_t order = 0;
    int row = cuts[0].startRow;
    for (uint32_t k = 1; out.size() < frames; ++k) {
        if (k % framesPerRow == 0) {
            if (row == cuts[order].startRow + cuts[order].rows - 1) {
                order = (order + 1) % cuts.size();
                row = cuts[order].startRow;
            } else {
                ++row;
            }
            next = {static_cast<uint16_t>(order), static_cast<uint16_t>(row * 3)};
        }
        out.push_back(next);
    }
    return out;
}

// 64-row orders at 8 frames a row, long enough for the whole show.
std::vector<Cut> plainSong(size_t orders) { return std::vector<Cut>(orders, Cut{0, 64}); }

TEST(MusicTimeline, PartsStartAtTheirCues) {
    const auto positions = positionsFor(plainSong(60), 8, 40000);
    const Timeline t = layParts(positions, 1000, "given");
    ASSERT_EQ(t.parts.size(), 12u);
    // Order n is announced when row 63 of order n - 1 starts: at call 8 x (64 n).
    EXPECT_EQ(t.parts[0].start, 8u * 64);
    // The tunnel goes when row 47 of order 3 starts.
    EXPECT_EQ(t.parts[1].start, 8u * (3 * 64 + 48));
    EXPECT_EQ(t.parts[1].end, t.parts[1].start + 1 + TunnelFrames);
    // The closing text follows the rubber picture at once and ends the show.
    EXPECT_EQ(t.parts[11].start, t.parts[10].end);
    EXPECT_EQ(t.showEnd, t.parts[11].end);
    EXPECT_FALSE(t.wrapsBeforeEnd);
    EXPECT_TRUE(t.missedCues.empty());
}

// When the fireworks find order 7 they wait for row 48 reading only the row: an order 7 that
// breaks before row 48 makes them wait until some later order passes row 48.
TEST(MusicTimeline, FireworksAtAShortOrderSevenWaitForALaterRow) {
    auto cuts = plainSong(60);
    cuts[7] = {0, 40};
    const auto positions = positionsFor(cuts, 8, 60000);
    const Timeline t = layParts(positions, 1000, "given");
    const PartSpan& fireworks = t.parts[3];
    EXPECT_EQ(fireworks.at.order, 8);
    EXPECT_EQ(fireworks.at.rowOffset, 48 * 3);
    EXPECT_GT(fireworks.waited, 300u);
    ASSERT_EQ(t.missedCues.size(), 1u);
    EXPECT_NE(t.missedCues[0].find("order 7, row 48 is passed"), std::string::npos) << t.missedCues[0];
}

// The cue of a part is missed when a jump leaves out its order, and when it comes while the part
// before is still running (the part then starts late against the music).
TEST(MusicTimeline, CuesPassedByAJumpOrTooEarlyAreMissed) {
    auto skipped = positionsFor(plainSong(60), 8, 60000);
    for (Position& p : skipped)
        if (p.order >= 10) ++p.order;
    const Timeline jump = layParts(skipped, 1000, "given");
    ASSERT_EQ(jump.missedCues.size(), 1u);
    EXPECT_NE(jump.missedCues[0].find("order 10 is passed"), std::string::npos) << jump.missedCues[0];

    auto cuts = plainSong(60);
    cuts[4] = {0, 8};
    cuts[5] = {0, 8};
    const Timeline early = layParts(positionsFor(cuts, 8, 60000), 1000, "given");
    ASSERT_FALSE(early.missedCues.empty());
    EXPECT_NE(early.missedCues[0].find("arrives before the part waits for it"), std::string::npos)
            << early.missedCues[0];
}

TEST(MusicTimeline, ASongThatEndsTooSoonReturnsToOrderZero) {
    const auto positions = positionsFor(plainSong(36), 8, 60000);
    const Timeline t = layParts(positions, 1000, "given");
    EXPECT_TRUE(t.wrapsBeforeEnd);
}

TEST(MusicTimeline, ACueNeverReachedIsAnError) {
    const auto positions = positionsFor(plainSong(20), 8, 4000);
    EXPECT_THROW(layParts(positions, 1000, "given"), std::runtime_error);
}

}  // namespace
}  // namespace timeline
