#include "host/fast_forward.h"

namespace host {

bool FastForward::skips(machine::Machine& pc, uint8_t runningPart) {
    began_ = false;
    if (!skipping_) return false;
    if (runningPart < target_) return true;
    // The sound before this frame belongs to the skipped stretch.
    if (pc.card()) pc.card()->advanceTo(pc.now());
    skipping_ = false;
    began_ = true;
    return false;
}

}  // namespace host
