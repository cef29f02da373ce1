/*
 * Times each key wait from its first frame and schedules Enter once, exactly kHoldFrames frames
 * in; a wait that ends restarts the count.
 */
#include "host/setup_confirmation.h"

namespace host {

void SetupConfirmation::frame(machine::Machine& pc) {
    if (!pc.waitingForKey()) {
        waitingSince_.reset();
        return;
    }
    const uint64_t now = pc.framesCompleted();
    if (!waitingSince_) waitingSince_ = now;
    if (now - *waitingSince_ == kHoldFrames) pc.scheduleKey(machine::Key::Enter, now);
}

}  // namespace host
