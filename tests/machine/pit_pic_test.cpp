#include <gtest/gtest.h>

#include "machine/pic.h"
#include "machine/pit.h"

namespace {

using machine::Picoseconds;
using machine::Pit;
using machine::kPitRateHz;

Picoseconds tickTime(int64_t tick) { return machine::timeOfCycle(tick, kPitRateHz); }

uint16_t readCount(Pit& pit, Picoseconds now) {
    const uint8_t low = pit.readData(now);
    return static_cast<uint16_t>(low | (pit.readData(now) << 8));
}

TEST(Pit, ModeZeroCountsDownAndRaisesOneEdgeAtZero) {
    Pit pit;
    pit.edgesUntil(tickTime(10));
    pit.writeCommand(0x30, tickTime(10));
    EXPECT_EQ(pit.edgesUntil(tickTime(5000)), 0);  // a command alone stops the edges
    pit.writeData(0xE8, tickTime(10));
    pit.writeData(0x03, tickTime(10));  // 1000; loads on the next clock, tick 11
    EXPECT_EQ(readCount(pit, tickTime(111)), 900);
    EXPECT_EQ(pit.edgesUntil(tickTime(1010)), 0);
    EXPECT_EQ(pit.nextEdgeTime(), tickTime(1011));
    EXPECT_EQ(pit.edgesUntil(tickTime(1011)), 1);
    EXPECT_EQ(pit.edgesUntil(tickTime(200000)), 0);  // one-shot: it keeps counting, no more edges
    EXPECT_EQ(readCount(pit, tickTime(1012)), 0xFFFF);
}

TEST(Pit, ReadSnapshotsAtTheLowByte) {
    Pit pit;
    pit.writeCommand(0x30, 0);
    pit.writeData(0xFF, 0);
    pit.writeData(0xFF, 0);
    const uint8_t low = pit.readData(tickTime(0x101));        // count FFFFh - 100h = FEFFh
    const uint8_t high = pit.readData(tickTime(0x101 + 300));  // much later: still the snapshot
    EXPECT_EQ(low, 0xFF);
    EXPECT_EQ(high, 0xFE);
}

TEST(Pit, ModeThreeGivesAnEdgeEveryPeriod) {
    Pit pit;
    pit.writeCommand(0x36, 0);
    pit.writeData(0x00, 0);
    pit.writeData(0x00, 0);  // 65,536: the BIOS's 18.2 Hz
    EXPECT_EQ(pit.edgesUntil(tickTime(1 + 65536 * 10)), 10);
    EXPECT_EQ(readCount(pit, tickTime(1 + 65536 * 10 + 100)) % 2, 0);  // steps by two
}

TEST(Pic, DeliversByPriorityHonoursMaskAndEoi) {
    machine::Pic pic;
    pic.writeMask(0x02);  // keyboard masked
    pic.raise(1);
    EXPECT_EQ(pic.deliverable(), -1);
    pic.raise(0);
    EXPECT_EQ(pic.deliverable(), 0);
    pic.acknowledge(0);
    EXPECT_EQ(pic.deliverable(), -1);  // IRQ 0 in service blocks everything
    pic.writeMask(0x00);
    EXPECT_EQ(pic.deliverable(), -1);
    pic.writeCommand(0x20);
    EXPECT_EQ(pic.deliverable(), 1);  // the request latched while masked is still there
    pic.acknowledge(1);
    pic.raise(1);
    EXPECT_EQ(pic.deliverable(), -1);  // the same level is in service
    pic.raise(0);
    EXPECT_EQ(pic.deliverable(), 0);   // a higher one nests
    pic.acknowledge(0);
    pic.writeCommand(0x20);            // ends IRQ 0, the highest in service
    EXPECT_TRUE(pic.inService(1));
    EXPECT_FALSE(pic.inService(0));
}

}  // namespace
