#pragma once
// Ends a headless run whose program waits for a key that nothing will press: with --keys the
// host adds no Enter of its own, and once the script has pressed its last key the wait would
// last for ever (and a recording grow without end). After the wait has held for a second the
// run stops with KeyWaitUnanswered, which the host reports.
#include <cstdint>
#include <optional>

#include "machine/machine.h"

namespace host {

struct KeyWaitUnanswered {
    uint64_t frame;  // the frame at which the run stopped
};

class UnansweredKeyWait {
public:
    // The program waits this many frames (about a second) before the run stops.
    static constexpr uint64_t kHoldFrames = 70;

    // Called at every monitor frame; throws KeyWaitUnanswered.
    void frame(const machine::Machine& pc);

private:
    std::optional<uint64_t> waitingSince_;
};

}  // namespace host
