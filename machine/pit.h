#pragma once
// 8254 programmable interval timer, channel 0 only (the one wired to IRQ 0), modes 0 and 3.
#include <cstdint>

#include "machine/time.h"

namespace machine {

// 14.31818 MHz / 12; the nearest integer is close enough for anything a program can see.
constexpr int64_t kPitRateHz = 1'193'182;

class Pit {
public:
    Pit();

    void writeCommand(uint8_t value, Picoseconds now);  // port 43h
    void writeData(uint8_t value, Picoseconds now);     // port 40h
    uint8_t readData(Picoseconds now);                  // port 40h

    // Number of OUT rising edges (IRQ 0 requests) between the last call and now. Asked on every
    // machine call, so the usual answer (none yet) comes inline.
    int edgesUntil(Picoseconds now) { return now < nextEdge_ ? 0 : countEdgesUntil(now); }
    // Time of the next rising edge, or a time in the far future when none is due.
    Picoseconds nextEdgeTime() const { return nextEdge_; }

    uint8_t mode() const { return mode_; }

private:
    int countEdgesUntil(Picoseconds now);
    Picoseconds computeNextEdgeTime() const;
    uint16_t countAt(Picoseconds now) const;
    int64_t edgeTick(int64_t index) const;  // tick of the index-th rising edge after loading

    uint8_t mode_ = 3;
    uint8_t access_ = 3;         // 1 low, 2 high, 3 low then high
    bool writeHighNext_ = false;
    bool readHighNext_ = false;
    uint8_t pendingLow_ = 0;
    uint16_t snapshot_ = 0;
    bool latched_ = false;

    uint32_t reload_ = 65536;    // count N, 0 read as 65,536
    int64_t loadTick_ = 0;       // first tick of counting
    bool armed_ = true;          // edges come only after a count was written
    int64_t edgesDelivered_ = 0; // edges counted out so far since loading
    Picoseconds nextEdge_ = 0;
};

}  // namespace machine
