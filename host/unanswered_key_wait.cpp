/*
 * Times each key wait that has no key press scheduled, restarting when either changes, and throws
 * once it has lasted kHoldFrames frames.
 */
#include "host/unanswered_key_wait.h"

namespace host {

void UnansweredKeyWait::frame(const machine::Machine& pc) {
    if (!pc.waitingForKey() || pc.keyPressScheduled()) {
        waitingSince_.reset();
        return;
    }
    const uint64_t now = pc.framesCompleted();
    if (!waitingSince_) waitingSince_ = now;
    if (now - *waitingSince_ >= kHoldFrames) throw KeyWaitUnanswered{now};
}

}  // namespace host
