#pragma once
// Starting at a part: the machine runs from power-on as fast as it goes with nothing put out (no
// picture, no sound) until the part begins, and from that frame on everything goes out as in a run
// from power-on. Frames keep their numbers. The sound is cut at the part's first frame: the card's
// output up to that moment is rendered and dropped, so every sample after it equals a full run's.
#include <cstdint>

#include "machine/machine.h"

namespace host {

class FastForward {
public:
    // 0 (or 1 ... with nothing to skip) plays from power-on.
    explicit FastForward(uint8_t targetPart = 0) { skipTo(targetPart); }

    // Skips ahead to `part` (from where the machine stands now).
    void skipTo(uint8_t part) {
        target_ = part;
        skipping_ = part > 0;
        began_ = false;
    }
    uint8_t target() const { return target_; }

    // At each monitor frame, with the part the show runs now. True while the frame is skipped;
    // the call at the target part's first frame drops the sound up to it and returns false.
    bool skips(machine::Machine& pc, uint8_t runningPart);
    // While skipping, the card's output is dropped.
    bool skipping() const { return skipping_; }
    // True at the target part's first frame (after skips() returned false for it).
    bool beganNow() const { return began_; }

private:
    uint8_t target_ = 0;
    bool skipping_ = false;
    bool began_ = false;
};

}  // namespace host
