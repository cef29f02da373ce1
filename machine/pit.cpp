#include "machine/pit.h"

#include <limits>

namespace machine {

namespace {
constexpr ClockRatio kPitClock(kPitRateHz);
}  // namespace

// The BIOS left mode 3 with count 65,536 running since power-on.
Pit::Pit() { nextEdge_ = computeNextEdgeTime(); }

void Pit::writeCommand(uint8_t value, Picoseconds now) {
    if ((value >> 6) != 0) return;  // only channel 0 is modelled
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {              // counter latch
        if (!latched_) {
            snapshot_ = countAt(now);
            latched_ = true;
            readHighNext_ = false;
        }
        return;
    }
    // A new programming keeps the old count running down for reads but stops its edges.
    snapshot_ = countAt(now);
    reload_ = static_cast<uint32_t>(snapshot_ == 0 ? 65536 : snapshot_);
    loadTick_ = kPitClock.cyclesAt(now);
    mode_ = static_cast<uint8_t>((value >> 1) & 7);
    if (mode_ > 5) mode_ &= 3;  // modes 6 and 7 are aliases of 2 and 3
    access_ = access;
    writeHighNext_ = (access == 2);
    readHighNext_ = (access == 2);
    latched_ = false;
    armed_ = false;
    edgesDelivered_ = 0;
    nextEdge_ = computeNextEdgeTime();
}

void Pit::writeData(uint8_t value, Picoseconds now) {
    uint16_t count = 0;
    if (access_ == 3 && !writeHighNext_) {
        pendingLow_ = value;
        writeHighNext_ = true;
        return;
    }
    if (access_ == 1) count = value;
    else if (access_ == 2) count = static_cast<uint16_t>(value << 8);
    else count = static_cast<uint16_t>(pendingLow_ | (value << 8));
    writeHighNext_ = (access_ == 2);
    reload_ = count == 0 ? 65536 : count;
    loadTick_ = kPitClock.cyclesAt(now) + 1;  // the count is taken on the next clock
    armed_ = true;
    edgesDelivered_ = 0;
    nextEdge_ = computeNextEdgeTime();
}

uint8_t Pit::readData(Picoseconds now) {
    // A read without latch snapshots at the low byte and hands out its high byte next.
    if (!readHighNext_ || access_ != 3) {
        if (!latched_) snapshot_ = countAt(now);
    }
    uint8_t result;
    if (access_ == 1) result = static_cast<uint8_t>(snapshot_);
    else if (access_ == 2) result = static_cast<uint8_t>(snapshot_ >> 8);
    else result = readHighNext_ ? static_cast<uint8_t>(snapshot_ >> 8) : static_cast<uint8_t>(snapshot_);
    if (access_ == 3) readHighNext_ = !readHighNext_;
    if (access_ != 3 || !readHighNext_) latched_ = false;
    return result;
}

uint16_t Pit::countAt(Picoseconds now) const {
    const int64_t elapsed = kPitClock.cyclesAt(now) - loadTick_;
    if (elapsed < 0) return static_cast<uint16_t>(reload_);
    if (mode_ == 3) {
        // The count steps by two, once through each half of the period.
        const int64_t highTicks = (reload_ + 1) / 2;
        const int64_t phase = elapsed % reload_;
        const int64_t intoHalf = phase < highTicks ? phase : phase - highTicks;
        return static_cast<uint16_t>((reload_ - 2 * intoHalf) & 0xFFFE);
    }
    // Mode 0 (and anything else used as a one-shot): keeps counting down through 0 and wraps.
    return static_cast<uint16_t>((reload_ - elapsed) & 0xFFFF);
}

int64_t Pit::edgeTick(int64_t index) const {
    if (mode_ == 3) return loadTick_ + (index + 1) * static_cast<int64_t>(reload_);
    return index == 0 ? loadTick_ + reload_ : std::numeric_limits<int64_t>::max();
}

Picoseconds Pit::computeNextEdgeTime() const {
    if (!armed_) return std::numeric_limits<Picoseconds>::max();
    const int64_t tick = edgeTick(edgesDelivered_);
    if (tick == std::numeric_limits<int64_t>::max()) return std::numeric_limits<Picoseconds>::max();
    return kPitClock.timeOfCycle(tick);
}

int Pit::countEdgesUntil(Picoseconds now) {
    if (!armed_) return 0;
    const int64_t tickNow = kPitClock.cyclesAt(now);
    int edges = 0;
    while (true) {
        const int64_t tick = edgeTick(edgesDelivered_);
        if (tick > tickNow) break;
        ++edgesDelivered_;
        ++edges;
        if (mode_ != 3) break;  // one-shot
    }
    nextEdge_ = computeNextEdgeTime();
    return edges;
}

}  // namespace machine
